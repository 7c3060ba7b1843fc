/*
 * Carries bytes between the buffered stream interfaces and POSIX descriptors, retrying calls that
 * a signal interrupts. An input source owns its descriptor and can lend it to a second reader that
 * keeps its own offset. An output stream receives full or flushed buffers in sink, which first
 * carries out any pending truncation.
 */
#include "posix/fd_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    // Any other error returns 0, just as the end of the file does.
    if (errno != EINTR) return 0;
  }
}

bool FdInputSource::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

namespace {

// Reads a regular file through another's descriptor at positions of its own,
// so that the other's offset stays where it is.
class PositionedReader : public InputSource {
 public:
  // The descriptor is borrowed and not closed here, so the source that lent it must outlive this
  // reader.
  explicit PositionedReader(int fd) : fd_(fd) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t got = ::pread(fd_, buffer, capacity, offset_);
      if (got >= 0) {
        offset_ += got;
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) return 0;
    }
  }
  bool rewind() override {
    offset_ = 0;
    return true;
  }

 private:
  int fd_;
  off_t offset_ = 0;
};

}  // namespace

std::optional<std::uint64_t> FdInputSource::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::unique_ptr<InputSource> FdInputSource::independentReader() const {
  // Tests for a regular file, not for a length: an empty file has size 0 and still gets a reader.
  if (!size()) return nullptr;
  return std::make_unique<PositionedReader>(fd_);
}

FdOutputStream::~FdOutputStream() {
  // Does not flush: bytes still buffered are lost unless close or flush ran before.
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool FdOutputStream::close() {
  bool ok = OutputStream::close();
  if (ownsFd_ && fd_ >= 0) {
    if (::close(fd_) != 0 && ok) {
      setFailure(std::strerror(errno));
      ok = false;
    }
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
    fd_ = -1;
  }
  return ok;
}

bool FdOutputStream::truncateNow() {
  if (!truncatePending_) return true;
  truncatePending_ = false;
  // ftruncate leaves the offset alone; without the seek, the next write would leave a gap of zero
  // bytes before it.
  return fd_ >= 0 && ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

int FdOutputStream::emptyFileDescriptor() const {
  if (fd_ < 0 || truncatePending_ || bytesWritten() != 0) return -1;
  struct stat info;
  int flags = ::fcntl(fd_, F_GETFL);
  // In append mode, Linux puts even positioned writes at the end, so such a descriptor is refused.
  if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != 0 || ::lseek(fd_, 0, SEEK_CUR) != 0)
    return -1;
  return fd_;
}

OutputStream::Status FdOutputStream::sink(const char* data, std::size_t size, std::string& errorText) {
  if (truncatePending_ && !truncateNow()) {
    errorText = std::strerror(errno);
    return Status::kFailed;
  }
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
    // A write may take only part: if 40000 of 65536 bytes go out, the loop continues with the
    // remaining 25536.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return Status::kOk;
}

}  // namespace icaddlint
