#pragma once

// Decoders of UTF-8, UTF-16, Windows-1252 and Latin-1 that hand out code points
// one at a time, naming each ill-formed sequence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace icaddlint {

enum class Encoding : unsigned char {
  kUtf8,
  kWindows1252,
  kLatin1,
  kUtf16LittleEndian,
  kUtf16BigEndian,
};

// The encoding a byte order mark at the start of data stands for: UTF-8 or
// UTF-16 of either byte order. The decoders do not drop the mark; they
// deliver it as U+FEFF like any other character.
std::optional<Encoding> encodingOfByteOrderMark(const unsigned char* data, std::size_t size);

// One character of the input, or one ill-formed sequence: for UTF-8 the
// longest start of a well-formed sequence that the input holds (U+FFFD
// stands for each such piece in a conversion), at least one byte.
struct DecodedItem {
  std::uint64_t offset = 0;  // of the first byte, from the start of the input
  char32_t codePoint = 0;    // U+FFFD when ill-formed
  unsigned char length = 0;  // 1 to 4 bytes
  bool illFormed = false;
  // The item's bytes, also those that came in an earlier block.
  unsigned char bytes[4] = {};
};

// Decodes input handed in blocks of any size: a sequence cut by the end of
// one block is completed by the next.
//
//   decoder.feed(block, size);            // for each block
//   for (;;) {
//     if (auto ascii = decoder.takeAscii(); !ascii.empty()) { ...; continue; }
//     if (!decoder.next(item)) break;     // the block is used up
//     ...
//   }
//   decoder.finish();                     // then next() until false again
class Decoder {
 public:
  explicit Decoder(Encoding encoding);

  Encoding encoding() const { return encoding_; }

  // The next block. The previous one must be used up. The block is not
  // copied; it must stay in place until it is used up.
  void feed(const unsigned char* data, std::size_t size);
  // No more input follows: a sequence still open becomes ill-formed.
  void finish();
  // Back to the start of the input, as the decoder was made.
  void reset();

  // The next character or ill-formed sequence; false when the block is used
  // up, or after finish() when everything has been delivered.
  bool next(DecodedItem& item);

  // Where ASCII bytes stand for themselves (every encoding but UTF-16): the
  // run of them at the current place in the block, taken in one step. Empty
  // when the next byte is not ASCII or completes a sequence begun before.
  std::span<const unsigned char> takeAscii();

  // Whether a sequence begun is still waiting for its next bytes.
  bool midSequence() const { return pendingLength_ != 0; }
  // Steps over bytes of the block that the caller has taken as ASCII itself:
  // position lies between the next byte and the end of the block, and no
  // sequence is open.
  void skipTo(const unsigned char* position) { next_ = position; }

  // The offset of the next byte of the block, from the start of the input.
  std::uint64_t offset() const { return blockOffset_ + static_cast<std::uint64_t>(next_ - block_); }

 private:
  bool nextUtf8(DecodedItem& item);
  bool nextSingleByte(DecodedItem& item);
  bool nextUtf16(DecodedItem& item);
  // Delivers the first `length` pending bytes.
  void deliverPending(DecodedItem& item, unsigned length, bool illFormed, char32_t codePoint);
  void dropPending(unsigned length);

  Encoding encoding_;
  const unsigned char* block_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t blockOffset_ = 0;
  bool finished_ = false;

  // A sequence begun but not yet complete.
  unsigned char pending_[4] = {};
  unsigned pendingLength_ = 0;
  std::uint64_t pendingOffset_ = 0;
  // UTF-8: the sequence's length, the value so far and the range of its next byte.
  unsigned sequenceLength_ = 0;
  char32_t value_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace icaddlint
