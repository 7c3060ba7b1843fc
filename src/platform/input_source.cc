#include "platform/input_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace icaddlint {

FdInputSource::~FdInputSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FdInputSource::read(unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

bool FdInputSource::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

std::size_t MemoryInputSource::read(unsigned char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, bytes_.size() - offset_);
  std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace icaddlint
