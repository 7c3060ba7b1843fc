#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace icaddlint {

// A byte source that can be read in blocks and started again from its first
// byte (the second pass reads the source twice).
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Fills up to capacity bytes; 0 at the end of the input or on a read error.
  virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
  virtual bool rewind() = 0;
};

class MemoryInputSource : public InputSource {
 public:
  explicit MemoryInputSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool rewind() override {
    offset_ = 0;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace icaddlint
