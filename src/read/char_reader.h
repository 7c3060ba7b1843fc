#pragma once

#include <cstddef>
#include <cstdint>

#include "read/high_bit_tables.h"
#include "platform/input_source.h"

namespace icaddlint {

// The only way the source is read. Without a high-bit table it hands out the
// bytes unchanged; with one it removes control characters and delivers each
// character above 127 as its replacement text, one character per call.
class CharReader {
 public:
  static constexpr int kEnd = -1;

  // macintosh wins when both are asked for.
  void configure(bool macintosh, bool pc);
  void attach(InputSource* source);
  bool rewind();

  int readCharacter() {
    if (table_ == nullptr) return readByte();
    return readTranslated();
  }

  // Untranslated, the bytes already read ahead may be taken in bulk: the
  // range [buffered(), bufferEnd()), of which consume(upTo) takes a part.
  bool translates() const { return table_ != nullptr; }
  const unsigned char* buffered() const { return next_; }
  const unsigned char* bufferEnd() const { return end_; }
  void consume(const unsigned char* upTo) { next_ = const_cast<unsigned char*>(upTo); }

  // The source bytes taken so far; the character just read came from the
  // last of them, which lastByte() gives as it stands in the source.
  int64_t bytesTaken() const { return takenBefore_ + (next_ - buffer_); }
  int lastByte() const { return next_[-1]; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  int readByte() {
    if (next_ == end_ && !refill()) return kEnd;
    return *next_++;
  }
  bool refill();
  int readTranslated();

  InputSource* source_ = nullptr;
  const char* const* table_ = nullptr;
  bool macintosh_ = false;
  const char* pending_ = nullptr;  // the rest of a replacement, or null
  int64_t takenBefore_ = 0;        // source bytes before the buffer's
  unsigned char* next_ = buffer_;
  unsigned char* end_ = buffer_;
  unsigned char buffer_[kBufferSize];
};

}  // namespace icaddlint
