#pragma once

// The character reader, the only way a pass reads the source: bytes as they
// are, through a classic high-bit table, or decoded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoding/characters.h"
#include "encoding/decoder.h"
#include "encoding/source_encoding.h"
#include "platform/input_source.h"
#include "read/high_bit_tables.h"
#include "read/scan_state.h"
#include "read/source_events.h"
#include "simd/kernels.h"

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
    if (next_ < bulkEnd_) return *next_++;
    // In a run of ASCII, the common bytes the scan reads one at a time.
    if (direct_ && next_ < textEnd_) {
      unsigned c = *next_;
      if ((c >= ' ' && c < 0x80 && c != '&') || c == '\n' || c == '\r') return *next_++;
    }
    return readDecoded();
  }

  // The bytes that stand in the stream as they are may be taken in bulk:
  // the range [buffered(), bufferEnd()), of which consume(upTo) takes a
  // part. Untranslated, that is everything read ahead; decoded, the decoded
  // text read ahead (ASCII and replacements) up to the next character that
  // the reader has to report or note when it is read. Through a classic
  // table nothing is, and translates() says so.
  bool translates() const { return mode_ == Mode::kTable; }
  const unsigned char* buffered() const { return next_; }
  const unsigned char* bufferEnd() {
    if (direct_ && next_ >= bulkEnd_) widenWindow();
    return bulkEnd_;
  }
  // A pass that takes in bulk no control character, "&" or byte above "z",
  // but reads each of them with readCharacter(), may take in bulk up to
  // plainBufferEnd(), which may reach further.
  const unsigned char* plainBufferEnd() const { return direct_ ? textEnd_ : bulkEnd_; }
  void consume(const unsigned char* upTo) { next_ = const_cast<unsigned char*>(upTo); }
  // Read as bytes, a well-formed character of two bytes of UTF-8 may be
  // taken in bulk too, when the watch is not inside a sequence:
  // pairTakenInBulk(p) then tells it of the pair at p, as reading the two
  // bytes one at a time would.
  bool takesPairsInBulk() const { return mode_ == Mode::kBytes && (!watching_ || watch_.idle()); }
  void pairTakenInBulk(const unsigned char* p) {
    if (watching_) watch_.takePair(bytesTaken() + (p - next_));
  }
  // count such pairs, before the last byte taken, were taken in bulk.
  void pairsTakenInBulk(int64_t count) {
    if (watching_) watch_.takePairs(count);
  }

  // Decoded UTF-8, a walk that counts what an entity stands for may be
  // handed runs of the source as it stands, which may hold characters above
  // ASCII but no combining mark: the walk passes those of two bytes with an
  // entity and stops before any other, which readCharacter() decodes. Only
  // passWholePairs() turns this on, until the source is read again;
  // passesPairs() says whether the window is such a run.
  void passWholePairs() { passPairs_ = quick_; }
  bool passesPairs() const { return direct_ && runHoldsPairs_; }
  // The length of the entity of the well-formed pair at p in such a
  // window, which the scan counts as that many characters (every entity
  // ends with ";"); 0 for a character without one, which the scan reads
  // one at a time.
  std::size_t pairTextLength(const unsigned char* p) {
    const CachedReplacement& entry =
        replacementFor(static_cast<char32_t>((p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu)));
    return entry.entity ? entry.size : 0;
  }
  // count such pairs, before the next byte, were passed over.
  void pairsPassed(int64_t count) { pairsPassed_ += count; }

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
    // The source characters it stands for: a letter composed with its
    // marks is several.
    int64_t characters = 1;
  };
  SourceCharacter lastSource() const;
  // Its byte offset alone, which is all the repair asks at every tag: the
  // rest of lastSource() is not worked out.
  int64_t lastSourceOffset() const {
    if (mode_ != Mode::kDecoded) return bytesTaken() - 1;
    auto at = static_cast<uint32_t>(next_ - 1 - batch_);
    const Segment& segment = segmentAt(at);
    int64_t offset = batchOffset_ + segment.offset;
    uint32_t into = at - segment.at;
    if (into < segment.length) return segment.bytes ? offset + into : offset;
    return offset + segment.sourceLength + (into - segment.length);
  }
  // The source bytes taken so far: at the end, the whole source.
  int64_t sourceBytesTaken() const;
  // How many byte order marks the reader has dropped, and the last of them.
  int64_t marksDropped() const { return marksDropped_; }
  const SourceCharacter& lastDroppedMark() const { return lastDroppedMark_; }

  // What the first reading showed about UTF-8 (see SourceFacts).
  SourceFacts facts() const;

 private:
  enum class Mode : uint8_t { kBytes, kTable, kDecoded };
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Watches the bytes above 127 of a source read as bytes for UTF-8: each
  // is seen once, with its offset, so that a sequence broken by an ASCII
  // byte the reader never saw is known by the gap.
  class Utf8Watch {
   public:
    void take(unsigned char byte, int64_t offset);
    bool idle() const { return expected_ == 0; }
    // A lead byte of two and its continuation at offset, while idle: what
    // take() of each would leave.
    void takePair(int64_t offset) {
      lastOffset_ = offset + 1;
      ++facts_.utf8Sequences;
    }
    // Pairs of which the watch need not know the offsets: idle, it reads
    // no offset before the next byte sets it.
    void takePairs(int64_t count) { facts_.utf8Sequences += count; }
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
  int64_t bytesTaken() const { return takenBefore_ + (next_ - start_); }
  bool refill();
  int readTranslated();

  // A decoded source is decoded a batch at a time into text_: ASCII as it
  // is, every other character as its replacement (a long run of ASCII is its
  // own batch, left where it is). Where the text does not
  // follow the source byte for byte a segment says what it came from; what
  // the reader reports or notes waits in a stop until the scan reaches the
  // character it belongs to, so that it is placed where the scan stands.
  using Segment = simd::TextSegment;
  struct Stop {
    enum class Kind : uint8_t { kEvent, kReferenceStart, kDroppedMark };
    uint32_t at = 0;  // the character of text_ it waits for
    Kind kind = Kind::kEvent;
    SourceEvent::Kind event = SourceEvent::Kind::kNoEntity;
    uint32_t code = 0;
    SourceCharacter mark;  // a dropped mark
  };
  using CachedReplacement = simd::CachedReplacement;
  static constexpr char32_t kBeyondUnicode = 0x110000;
  static constexpr std::size_t kTextLimit = 1 << 16;  // a batch ends past this
  static constexpr std::size_t kTextRoom = kTextLimit + 64;
  static constexpr std::size_t kSegmentLimit = 4096;
  static constexpr std::size_t kCachedReplacements = 256;
  // A run of ASCII at least this long is handed out where it stands, not copied.
  static constexpr std::size_t kRunHandedOut = 256;
  // A run with pairs is found again after each character the scan reads
  // one at a time, and is kept short of a quadratic search.
  static constexpr std::ptrdiff_t kLongestRunWithPairs = 16384;

  int readDecoded();
  void widenWindow();
  bool decodeBatch();
  const unsigned char* handedOutRunEnd(const unsigned char* p);
  bool readSource();
  bool decodeOne(const unsigned char* p, DecodedItem& item) const;
  bool translateOne();
  bool translateQuickly(const unsigned char* textLimit);
  void followReference(char32_t c, uint32_t at);
  void addSegment(uint32_t at, int64_t offset, int64_t index, std::size_t length, std::size_t sourceLength,
                  std::size_t characters, char32_t codePoint, bool bytes);
  void addEvent(uint32_t at, SourceEvent::Kind kind, uint32_t code);
  uint32_t textAt() const { return static_cast<uint32_t>(out_ - text_.get()); }
  const CachedReplacement& replacementFor(char32_t c);
  void applyStop(const Stop& stop);
  // The last segment that begins at or before at in text_: the one it stands
  // in, or the one whose end its run of ASCII follows.
  const Segment& segmentAt(uint32_t at) const {
    if (segments_[segment_].at > at) segment_ = 0;
    while (segment_ + 1 < segmentCount_ && segments_[segment_ + 1].at <= at) ++segment_;
    return segments_[segment_];
  }
  void report(SourceEvent::Kind kind, uint32_t code, int64_t position, int64_t line, int64_t index);
  void report(SourceEvent::Kind kind, uint32_t code) {
    if (events_ != nullptr) report(kind, code, scan_->position + 1, scan_->line, scan_->index() + 1);
  }
  // Reading from the source's first byte again: nothing taken, nothing held.
  void startReading();
  void resetDecoding();

  InputSource* source_ = nullptr;
  Mode mode_ = Mode::kBytes;
  const char* const* table_ = nullptr;
  bool macintosh_ = false;
  const char* pending_ = nullptr;  // the rest of a replacement, or null
  int64_t takenBefore_ = 0;        // source bytes before the buffer's
  // Read as bytes, the block taken last: the buffer, or the source's bytes
  // where they lie in memory.
  const unsigned char* start_ = buffer_;
  bool inMemory_ = false;  // the source's bytes in memory were taken
  unsigned char* next_ = buffer_;
  unsigned char* end_ = buffer_;
  const unsigned char* bulkEnd_ = buffer_;
  bool watching_ = true;  // the first reading of a source read as bytes
  Utf8Watch watch_;

  // Decoded sources: the source's bytes not yet decoded are [from_, to_) of
  // buffer_, whose first byte is the source's byte base_.
  SourceEncoding encoding_ = SourceEncoding::kNone;
  Encoding decoding_ = Encoding::kUtf8;  // for UTF-16, its byte order once the source shows it
  bool utf16_ = false;
  bool composes_ = false;  // combining marks compose with the letter before them
  bool quick_ = false;     // UTF-8: see translateQuickly
  bool sourceEnded_ = false;
  bool firstRead_ = true;
  const unsigned char* from_ = buffer_;
  const unsigned char* to_ = buffer_;
  int64_t base_ = 0;
  int64_t characters_ = 0;  // source characters decoded so far, dropped ones too
  // The batch, [batch_, textEnd_), which next_ and bulkEnd_ point into: a
  // run of the source's ASCII bytes, where they stand (direct_), or the
  // decoded text in text_, where out_ is where decoding writes. In a run
  // the window is found only when asked for; control characters and "&"
  // that it may hold are read one at a time, and the first that needs the
  // reader ends the run, to be decoded from there.
  std::unique_ptr<unsigned char[]> text_;
  unsigned char* batch_ = nullptr;
  bool direct_ = false;
  bool passPairs_ = false;
  // Whether the run handed out where it stands is one that may hold pairs,
  // and how many of them the scan has passed.
  bool runHoldsPairs_ = false;
  int64_t pairsPassed_ = 0;
  // After a character above ASCII the walk does not pass, no run with
  // pairs is handed out before this source byte.
  int64_t noRunBefore_ = 0;
  static constexpr int64_t kNoRunAfterStop = 4096;
  // A run found while decoding into text_, which ends the batch to be the
  // next one: it begins at runFrom_ (null for none) and ends at runEnd_.
  const unsigned char* runFrom_ = nullptr;
  const unsigned char* runEnd_ = nullptr;
  // Where the last run handed out was left at a character the scan read
  // one at a time: no run begins there again, as it would end at once.
  const unsigned char* leftAt_ = nullptr;
  unsigned char* out_ = nullptr;
  unsigned char* textEnd_ = nullptr;
  int64_t batchOffset_ = 0;  // the source byte and character the batch starts at
  int64_t batchIndex_ = 0;
  std::unique_ptr<Segment[]> segments_;  // in the order of the text, the first one empty
  std::size_t segmentCount_ = 1;
  mutable std::size_t segment_ = 0;  // the last one lastSource() looked at
  std::vector<Stop> stops_;
  std::size_t nextStop_ = 0;
  std::unique_ptr<CachedReplacement[]> replacements_;
  SourceCharacter lastDroppedMark_;
  int64_t marksDropped_ = 0;
  // A numeric character reference being decoded: 0 none, 1 after "&", 2
  // after "&#", 3 after "&#x", 4 in decimal digits, 5 in hexadecimal ones.
  int referenceState_ = 0;
  uint32_t referenceValue_ = 0;
  uint32_t referenceAt_ = 0;  // its "&" in text_
  // Where the scan met the "&" of the last one begun.
  int64_t referencePosition_ = 0;
  int64_t referenceLine_ = 0;
  int64_t referenceIndex_ = 0;
  SourceFacts decodedFacts_;
  SourceEventSink* events_ = nullptr;
  const ScanState* scan_ = nullptr;

  unsigned char buffer_[kBufferSize];
};

}  // namespace icaddlint
