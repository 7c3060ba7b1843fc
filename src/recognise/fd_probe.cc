/*
 * Opens a path as a regular file and serves positioned reads from its descriptor, which the probe
 * owns from a successful open until its destructor closes it.
 */
#include "recognise/fd_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace icaddlint::autorec {

std::unique_ptr<FdProbe> FdProbe::open(const char* path) {
  // Non-blocking, so that opening a FIFO with no writer does not hang.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FdProbe>(new FdProbe(fd, static_cast<std::uint64_t>(status.st_size)));
}

FdProbe::~FdProbe() { ::close(fd_); }

std::size_t FdProbe::readAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file. It and errors other than an interruption end the loop, so the
    // caller gets a short count.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace icaddlint::autorec
