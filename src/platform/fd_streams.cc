/*
 * Reads and writes bytes through POSIX file descriptors, retrying reads and writes that a signal
 * interrupted. The source closes its descriptor when destroyed; the output stream does so only if
 * it owns it.
 */
#include "platform/fd_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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

FdOutputStream::~FdOutputStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool FdOutputStream::close() {
  // The base class closes while fd_ is still open, and its failure is kept over a later one from
  // ::close.
  bool ok = OutputStream::close();
  if (ownsFd_ && fd_ >= 0) {
    if (::close(fd_) != 0 && ok) {
      setFailure(std::strerror(errno));
      ok = false;
    }
    // Keeps the destructor from closing a number that may by then belong to another file.
    fd_ = -1;
  }
  return ok;
}

OutputStream::Status FdOutputStream::sink(const char* data, std::size_t size,
                                          std::string& errorText) {
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      int error = errno;
      if (error == EINTR) continue;
      errorText = std::strerror(error);
      return error == EPIPE ? Status::kPipeClosed : Status::kFailed;
    }
    if (written == 0) {
      errorText = "nothing could be written";
      return Status::kFailed;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return Status::kOk;
}

}  // namespace icaddlint
