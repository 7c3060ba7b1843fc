#pragma once

#include <cstddef>
#include <cstdint>

#include "encoding/characters.h"
#include "encoding/decoder.h"
#include "encoding/source_encoding.h"
#include "platform/input_source.h"
#include "read/high_bit_tables.h"
#include "read/scan_state.h"
#include "read/source_events.h"

namespace icaddlint {

// The only way the source is read. Without an encoding it hands out the
// bytes unchanged. With a classic high-bit table it removes control
// characters and delivers each character above 127 as its replacement text,
// one character per call. With one of today's encodings it decodes the
// source and does the same with each character that is not ASCII: its
// entity, or a numeric character reference where it has none.
class CharReader {
 public:
  static constexpr int kEnd = -1;

  void configure(SourceEncoding encoding);
  // The classic tables: macintosh wins when both are asked for.
  void configure(bool macintosh, bool pc);
  void attach(InputSource* source);
  bool rewind();
  // Until the source is read again from its start, what a decoded source
  // holds beyond plain characters goes to events, placed where scan stands.
  void reportTo(SourceEventSink* events, const ScanState* scan) {
    events_ = events;
    scan_ = scan;
  }

  int readCharacter() {
    switch (mode_) {
      case Mode::kBytes:
        return readByte();
      case Mode::kTable:
        return readTranslated();
      case Mode::kDecoded:
        break;
    }
    if (next_ < bulkEnd_) {
      fromBuffer_ = true;
      return *next_++;
    }
    return readDecoded();
  }

  // The bytes that stand in the stream as they are may be taken in bulk:
  // the range [buffered(), bufferEnd()), of which consume(upTo) takes a
  // part. Untranslated, that is everything read ahead; decoded, the run of
  // ASCII characters up to the next one that needs the reader. Through a
  // classic table nothing is, and translates() says so.
  bool translates() const { return mode_ == Mode::kTable; }
  const unsigned char* buffered() const { return next_; }
  const unsigned char* bufferEnd() const { return bulkEnd_; }
  void consume(const unsigned char* upTo) { next_ = const_cast<unsigned char*>(upTo); }

  // The source character the character just read came from: the byte
  // offset of its first byte (of the byte itself, for the bytes of an
  // ill-formed sequence), its index among the source's characters, all
  // counted, dropped ones too, and its code point (the byte as it stands,
  // for one that is not a character). Without a decoded encoding every byte
  // is a character.
  struct SourceCharacter {
    int64_t offset = 0;
    int64_t index = 0;
    char32_t codePoint = 0;
  };
  SourceCharacter lastSource() const;
  // The source bytes taken so far.
  int64_t sourceBytesTaken() const { return bytesTaken(); }
  // How many byte order marks the reader has dropped, and the last of them.
  int64_t marksDropped() const { return marksDropped_; }
  const SourceCharacter& lastDroppedMark() const { return lastDroppedMark_; }

  // What the first reading showed about UTF-8 (see SourceFacts).
  SourceFacts facts() const;

 private:
  enum class Mode : uint8_t { kBytes, kTable, kDecoded };
  static constexpr std::size_t kBufferSize = 1 << 16;

  // A character of a decoded source, with its index among the source's.
  struct Item {
    DecodedItem decoded;
    int64_t index = 0;
  };

  // Watches the bytes above 127 of a source read as bytes for UTF-8: each
  // is seen once, with its offset, so that a sequence broken by an ASCII
  // byte the reader never saw is known by the gap.
  class Utf8Watch {
   public:
    void take(unsigned char byte, int64_t offset);
    SourceFacts facts() const;

   private:
    SourceFacts facts_;
    int64_t lastOffset_ = -2;
    unsigned expected_ = 0;  // continuation bytes still wanted
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
  };

  int readByte() {
    if (next_ == end_ && !refill()) return kEnd;
    int c = *next_++;
    if (c > 127 && watching_) watch_.take(static_cast<unsigned char>(c), bytesTaken() - 1);
    return c;
  }
  int64_t bytesTaken() const { return takenBefore_ + (next_ - buffer_); }
  bool refill();
  int readTranslated();

  // Decoded sources.
  int readDecoded();
  bool takeItem(Item& item);
  bool refillDecoded();
  int deliver(const Item& item);
  int startReplacement(char32_t c);
  int startReplacement(const ReplacementText& replacement);
  int startReplacement(std::size_t length, bool bytes);
  char32_t composeWithMarks(char32_t base);
  bool markMayFollow();
  void followReference(char32_t c);
  void report(SourceEvent::Kind kind, uint32_t code, int64_t position, int64_t line, int64_t index);
  void report(SourceEvent::Kind kind, uint32_t code) {
    if (events_ != nullptr) report(kind, code, scan_->position + 1, scan_->line, scan_->index() + 1);
  }
  void openWindow();
  const unsigned char* endOfWindow(const unsigned char* from) const;
  void resetDecoding();

  InputSource* source_ = nullptr;
  Mode mode_ = Mode::kBytes;
  const char* const* table_ = nullptr;
  bool macintosh_ = false;
  const char* pending_ = nullptr;  // the rest of a replacement, or null
  int64_t takenBefore_ = 0;        // source bytes before the buffer's
  unsigned char* next_ = buffer_;
  unsigned char* end_ = buffer_;
  const unsigned char* bulkEnd_ = buffer_;
  bool watching_ = true;  // the first reading of a source read as bytes
  Utf8Watch watch_;

  // Decoded sources.
  SourceEncoding encoding_ = SourceEncoding::kNone;
  Decoder decoder_{Encoding::kUtf8};
  bool utf16_ = false;
  bool sourceEnded_ = false;
  const unsigned char* windowEnd_ = buffer_;  // the end of the run of plain bytes found last
  Item held_;                                 // taken to look behind a character, not yet delivered
  bool holding_ = false;
  // The replacement being handed out, the window while inReplacement_;
  // resumeAt_ is the source's next byte meanwhile.
  unsigned char replacement_[16] = {};
  bool inReplacement_ = false;
  bool pendingBytes_ = false;  // the replacement is the bytes of an ill-formed sequence
  unsigned char* resumeAt_ = nullptr;
  Item last_;                  // what the character just read came from, unless from the buffer
  bool fromBuffer_ = false;
  int64_t extraBytes_ = 0;  // bytes past the first of each character taken so far
  SourceCharacter lastDroppedMark_;
  int64_t marksDropped_ = 0;
  // A numeric character reference being read: 0 none, 1 after "&", 2 after
  // "&#", 3 after "&#x", 4 in decimal digits, 5 in hexadecimal ones.
  int referenceState_ = 0;
  uint32_t referenceValue_ = 0;
  int64_t referencePosition_ = 0;
  int64_t referenceLine_ = 0;
  int64_t referenceIndex_ = 0;
  SourceFacts decodedFacts_;
  SourceEventSink* events_ = nullptr;
  const ScanState* scan_ = nullptr;

  unsigned char buffer_[kBufferSize];
};

}  // namespace icaddlint
