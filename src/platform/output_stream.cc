/*
 * Moves text through one fixed buffer to the sink, expanding line feeds on the way when DOS line
 * ends are on. Formatted text goes through write, so it is expanded too. Once the sink has failed
 * it is not called again, and the kept status makes flush and close return false.
 */
#include "platform/output_stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace icaddlint {

void OutputStream::writeInPieces(std::string_view text) {
  while (!text.empty()) {
    std::size_t lineFeed = dosLineEnds_ ? text.find('\n') : std::string_view::npos;
    std::string_view piece = text.substr(0, lineFeed);
    putRaw(piece.data(), piece.size());
    if (lineFeed == std::string_view::npos) return;
    put('\n');
    text.remove_prefix(lineFeed + 1);
  }
}

void OutputStream::putRawInPieces(const char* data, std::size_t size) {
  while (size > 0) {
    // Drained only when more bytes are waiting, so a buffer filled exactly stays until the next
    // write or flush.
    if (used_ == kBufferSize) drain();
    std::size_t room = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_ + used_, data, room);
    used_ += room;
    data += room;
    size -= room;
  }
}

void OutputStream::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args; a second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length leaves out the final null: 511 fits in small, 512 takes the second pass.
  if (static_cast<std::size_t>(length) < sizeof small) {
    write(std::string_view(small, static_cast<std::size_t>(length)));
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    write(std::string_view(large.data(), static_cast<std::size_t>(length)));
  }
  va_end(again);
}

void OutputStream::drain() {
  // After a failure the rest is dropped: the run goes on, and the driver
  // reports the failure once at the end.
  if (status_ == Status::kOk && used_ > 0) {
    status_ = sink(buffer_, used_, failure_);
  }
  // Dropped bytes count too, so bytesWritten keeps its total when the buffer empties.
  drained_ += used_;
  used_ = 0;
}

bool OutputStream::close() { return flush(); }

bool OutputStream::flush() {
  drain();
  return status_ == Status::kOk;
}

}  // namespace icaddlint
