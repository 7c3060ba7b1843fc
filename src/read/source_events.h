#pragma once

// What the reader meets while it decodes a source (byte order marks,
// ill-formed sequences, references), for the character usage section.

#include <cstdint>

namespace icaddlint {

// What the reader meets while it decodes a source, placed in the stream the
// passes read: the character usage section reports it.
struct SourceEvent {
  enum class Kind : uint8_t {
    kByteOrderMarkAtStart,  // dropped
    kIllFormedUtf8,         // a maximal ill-formed sequence; its bytes are kept
    kUndefinedByte,         // a byte Windows-1252 leaves undefined; kept
    kIllFormedUtf16,        // a surrogate without its partner, or an odd last byte
    kByteOrderMarkInside,   // dropped
    kNoEntity,              // written as a numeric character reference
    kNumericReference,      // "&#233;" or "&#xE9;" written in the source
  };
  Kind kind = Kind::kNoEntity;
  // The character, the one a reference names (0x110000 for one beyond
  // Unicode), or the bytes of an ill-formed sequence, first byte highest,
  // with their count above them: 0x02C32800 is the two bytes C3 28.
  uint32_t code = 0;
  int64_t position = 0;  // of its first character in the stream, or of the one after a dropped mark
  int64_t index = 0;     // the same as a stream index, counting attributes' characters
  int64_t line = 0;
};

// The code of an ill-formed sequence of length bytes (1 to 3).
constexpr uint32_t packedBytes(const unsigned char* bytes, unsigned length) {
  uint32_t code = length;
  for (unsigned i = 0; i < length; ++i) code = code << 8 | bytes[i];
  return code << (8 * (3 - length));
}
constexpr unsigned packedLength(uint32_t code) { return code >> 24; }
constexpr unsigned char packedByte(uint32_t code, unsigned i) {
  return static_cast<unsigned char>(code >> (8 * (2 - i)));
}

class SourceEventSink {
 public:
  virtual ~SourceEventSink() = default;
  virtual void take(const SourceEvent& event) = 0;
};

// What the first reading of a source showed about UTF-8: the sequences of
// more than one byte that are well formed, and the maximal ill-formed ones.
// Read as bytes or through a classic table the source is watched for them;
// read as UTF-8 they are what the decoder found.
struct SourceFacts {
  int64_t utf8Sequences = 0;
  int64_t illFormedUtf8 = 0;

  // Valid UTF-8 with characters that are not ASCII: a run without an
  // encoding (or with a classic table) would misread them.
  bool validUtf8WithNonAscii() const { return utf8Sequences > 0 && illFormedUtf8 == 0; }
  // Most non-ASCII sequences are ill-formed: probably not UTF-8 at all.
  bool mostlyIllFormedUtf8() const { return illFormedUtf8 > utf8Sequences; }
};

}  // namespace icaddlint
