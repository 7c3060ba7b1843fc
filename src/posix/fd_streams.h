#pragma once

// Input sources and output streams over POSIX file descriptors.

#include <cstddef>
#include <string>

#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint {

// Reads a file descriptor, which it closes.
class FdInputSource : public InputSource {
 public:
  explicit FdInputSource(int fd) : fd_(fd) {}
  ~FdInputSource() override;
  FdInputSource(const FdInputSource&) = delete;
  FdInputSource& operator=(const FdInputSource&) = delete;

  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool rewind() override;
  // Known for a regular file, which is also read again with positioned reads.
  std::optional<std::uint64_t> size() const override;
  std::unique_ptr<InputSource> independentReader() const override;

 private:
  int fd_;
};

// Writes to a file descriptor; closes it on destruction when it owns it.
class FdOutputStream : public OutputStream {
 public:
  FdOutputStream(int fd, bool ownsFd, bool dosLineEnds)
      : OutputStream(dosLineEnds), fd_(fd), ownsFd_(ownsFd) {}
  ~FdOutputStream() override;
  bool close() override;
  // The file is emptied only when the first bytes are written, or by
  // truncateNow: until then a run that is refused leaves it as it was.
  void truncateBeforeWriting() { truncatePending_ = true; }
  bool truncateNow();
  // The descriptor of an empty regular file nothing was written to yet, for
  // a writer that writes it whole at places of its own (an EPUB's archive)
  // and then moves the offset to its end; -1 for anything else.
  int emptyFileDescriptor() const;

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override;

 private:
  int fd_;
  bool ownsFd_;
  bool truncatePending_ = false;
};

}  // namespace icaddlint
