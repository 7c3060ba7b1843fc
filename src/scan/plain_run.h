#pragma once

// The classes of the bytes outside a tag, so that a run of plain text is
// counted at once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "simd/kernels.h"

namespace icaddlint {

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

// The bytes of [p, end) up to the first special one, and their blanks.
// With copy, the run's bytes are copied there too, and maybe some after it:
// copy must have room for end - p bytes.
inline PlainRun scanPlainRun(const unsigned char* p, const unsigned char* end, char* copy = nullptr) {
  return simd::kernels().scanPlainRun(p, end, copy);
}

// The same, but an "&" that neither a blank nor a "#" follows is taken as
// plain too: outside a tag it needs no more than counting, and text read
// with an encoding holds one in every entity the reader writes. With pairs
// (see HighPairs), so are the characters it takes.
inline PlainRun scanTextRun(const unsigned char* p, const unsigned char* end, HighPairs* pairs = nullptr) {
  return pairs != nullptr ? simd::kernels().scanTextRunWithPairs(p, end, pairs)
                          : simd::kernels().scanTextRun(p, end);
}

}  // namespace icaddlint
