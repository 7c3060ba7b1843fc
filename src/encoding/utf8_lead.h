#pragma once

// The one table of what a UTF-8 lead byte says of its sequence, used by the
// decoder, the reader's watch of bytes, the guess of a source's encoding and
// the text renderer alike.

namespace icaddlint {

// How many bytes the sequence a byte begins takes (1 for ASCII, 0 for a byte
// that begins none: a continuation, an overlong lead C0 or C1, a lead past
// U+10FFFF), and the range its second byte must fall in, so that an overlong
// form, a surrogate or a code point past U+10FFFF fails at the byte that
// shows it. The bytes after the second are all 80 to BF.
struct Utf8Lead {
  unsigned char length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // The bits of the code point the lead byte holds.
  constexpr unsigned valueBits() const { return length < 2 ? 0x7Fu : 0x7Fu >> length; }
};

constexpr Utf8Lead utf8Lead(unsigned char byte) {
  if (byte < 0x80) return {1, 0x80, 0xBF};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte >= 0xE0 && byte <= 0xEF)
    return {3, static_cast<unsigned char>(byte == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(byte == 0xED ? 0x9F : 0xBF)};
  if (byte >= 0xF0 && byte <= 0xF4)
    return {4, static_cast<unsigned char>(byte == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(byte == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0x80, 0xBF};
}

// The lead of a character of two bytes, U+0080 to U+07FF: the commonest
// character above ASCII, which the fast paths take themselves.
constexpr bool isTwoByteLead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xDF; }

constexpr bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace icaddlint
