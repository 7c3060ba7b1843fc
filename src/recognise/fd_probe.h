#pragma once

// A probe that reads a regular file through its descriptor, for the program
// and the platform.

#include <memory>

#include "recognise/classify.h"

namespace icaddlint::autorec {

// A regular file read through pread, so that each part is read where it
// lies and nothing past what the classifier asks for.
class FdProbe final : public FileProbe {
 public:
  // Null when path cannot be opened or is not a regular file (a FIFO or a
  // device is left alone, as reading it would take its data).
  static std::unique_ptr<FdProbe> open(const char* path);
  ~FdProbe() override;
  FdProbe(const FdProbe&) = delete;
  FdProbe& operator=(const FdProbe&) = delete;

  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> buffer) const override;

 private:
  FdProbe(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

}  // namespace icaddlint::autorec
