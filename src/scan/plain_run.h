#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace icaddlint {

// Outside a tag, most bytes need nothing but counting: the blank and the
// visible characters that are neither markup nor reported by themselves.
// The special ones are taken in a few ranges, so that many bytes can be
// classed at once; the ranges hold some harmless extras ('?', '[', ']').
constexpr bool isSpecialByte(int c) {
  return c < ' ' || c > 'z' || (c >= '[' && c <= '`') || (c >= '<' && c <= '@') || c == '&';
}

// The bytes that end a tag name taken in bulk: the special ones and the
// blank, which starts the attributes.
constexpr std::array<bool, 256> makeNameEnds() {
  std::array<bool, 256> ends{};
  for (int c = 0; c < 256; ++c) ends[c] = c == ' ' || isSpecialByte(c);
  return ends;
}
inline constexpr std::array<bool, 256> kNameEnds = makeNameEnds();

// Where a tag of a '<', a name of plain characters and a '>' that begins
// [begin, end) ends, past its '>', when it is no longer than longest; null
// where no such tag begins there. Most tags are such, and are taken whole.
inline const unsigned char* simpleTagEnd(const unsigned char* begin, const unsigned char* end,
                                         std::ptrdiff_t longest) {
  if (begin == end || *begin != '<') return nullptr;
  const unsigned char* limit = begin + (end - begin < longest ? end - begin : longest);
  const unsigned char* p = begin + 1;
  while (p != limit && !kNameEnds[*p]) ++p;
  return p != limit && *p == '>' ? p + 1 : nullptr;
}

struct PlainRun {
  const unsigned char* end;  // the first special byte, or the end of the bytes
  int32_t blanks;
};

// The bytes of [p, end) up to the first special one, and their blanks.
// With copy, the run's bytes are copied there too, and maybe some after it:
// copy must have room for end - p bytes.
PlainRun scanPlainRun(const unsigned char* p, const unsigned char* end, char* copy = nullptr);

// Read as bytes, the characters of UTF-8 of two bytes that a text run may
// take too: those whose bytes have both been met before, each byte counted
// in counts, indexed by its value (a count of 0, a byte not yet met, needs
// its first place noted: it ends the run). taken counts the characters.
struct HighPairs {
  int64_t* counts = nullptr;
  int64_t taken = 0;
};

// The same, but an "&" that neither a blank nor a "#" follows is taken as
// plain too: outside a tag it needs no more than counting, and text read
// with an encoding holds one in every entity the reader writes. With pairs,
// so are the characters it takes.
PlainRun scanTextRun(const unsigned char* p, const unsigned char* end, HighPairs* pairs = nullptr);

}  // namespace icaddlint
