#pragma once

// What the kernels of every processor decide byte by byte, written once:
// the plain decoded bytes, the "&" and the characters of two bytes that a
// text run takes, the scan of the bytes a block leaves over, and the quick
// translation of UTF-8 over a kernel's blocks.

#include <array>

#include "encoding/utf8_lead.h"
#include "simd/kernels.h"

// Each kernel file compiles these for its own processor: they have no
// linkage, so that no file's copy stands in for another's.
namespace icaddlint::simd {
namespace {

constexpr std::array<bool, 256> makePlainDecodedBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) plain[c] = isPlainDecodedByte(c);
  return plain;
}
constexpr std::array<bool, 256> kPlainDecodedBytes = makePlainDecodedBytes();

// An "&" that a text run takes as plain: one that neither a blank (an error
// of its own) nor a "#" (which may begin a reference the reader notes)
// follows, and not the last byte, whose follower is not known yet.
bool ampersandIsPlain(const unsigned char* p, const unsigned char* end) {
  return *p == '&' && end - p >= 2 && p[1] != ' ' && p[1] != '#';
}

// A character of two bytes at p that a text run takes, counted.
bool takesPair(const unsigned char* p, const unsigned char* end, HighPairs& pairs) {
  if (!isTwoByteLead(*p) || end - p < 2 || !isContinuationByte(p[1])) return false;
  if (pairs.counts[p[0]] == 0 || pairs.counts[p[1]] == 0) return false;
  ++pairs.counts[p[0]];
  ++pairs.counts[p[1]];
  ++pairs.taken;
  return true;
}

template <bool text, bool withPairs>
PlainRun scanOneByOne(const unsigned char* p, const unsigned char* end, int32_t blanks, char* copy,
                      HighPairs* pairs) {
  while (p != end) {
    if (!isSpecialByte(*p)) {
      blanks += *p == ' ';
      if (copy != nullptr) *copy++ = static_cast<char>(*p);
      ++p;
    } else if (text && ampersandIsPlain(p, end)) {
      ++p;
    } else if (withPairs && takesPair(p, end, *pairs)) {
      p += 2;
    } else {
      break;
    }
  }
  return {p, blanks};
}

constexpr std::array<bool, 256> makeSpecialBytes() {
  std::array<bool, 256> special{};
  for (int c = 0; c < 256; ++c) special[c] = isSpecialByte(c);
  return special;
}
constexpr std::array<bool, 256> kSpecialBytes = makeSpecialBytes();

// The marks of the size bytes at p (at most a block), byte by byte; the
// bits past them are special, so that a walk stops where the bytes end.
BlockMarks marksOneByOne(const unsigned char* p, std::size_t size) {
  BlockMarks marks{0, 0, 0};
  marks.special = size < kMarkBlock ? ~uint64_t{0} << size : 0;
  for (std::size_t i = 0; i < size; ++i) {
    marks.special |= static_cast<uint64_t>(kSpecialBytes[p[i]]) << i;
    marks.blank |= static_cast<uint64_t>(p[i] == ' ') << i;
    marks.blanks += p[i] == ' ';
  }
  return marks;
}

// The blocks of [p, end) classified with Blocks::marksOf(p), a whole block
// at p, the one cut by end byte by byte.
template <class Blocks>
std::size_t classifyWith(const unsigned char* p, const unsigned char* end, BlockMarks* marks,
                         std::size_t count) {
  std::size_t written = 0;
  for (; written < count && static_cast<std::size_t>(end - p) >= kMarkBlock; p += kMarkBlock)
    marks[written++] = Blocks::marksOf(p);
  if (written < count && p < end) marks[written++] = marksOneByOne(p, static_cast<std::size_t>(end - p));
  return written;
}

template <bool copy>
const unsigned char* plainOneByOne(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  for (; p != end && kPlainDecodedBytes[*p]; ++p)
    if (copy) *out++ = *p;
  return p;
}

constexpr bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The combining marks a Latin letter may compose with begin with the byte
// CC or CD in UTF-8.
constexpr bool beginsCombiningMark(unsigned char byte) { return byte == 0xCC || byte == 0xCD; }

// The quick translation, written once over Blocks: Blocks::copyAndFindStops(p,
// out) copies the 32 bytes at p to out and gives back the mask of those
// that may not be plain (all that are not, and maybe some tabs, line ends
// and form feeds).
template <class Blocks>
void translateWith(QuickTranslation& t) {
  const unsigned char* p = t.p;
  const unsigned char* const to = t.to;
  unsigned char* out = t.out;
  const unsigned char* runStart = p;
  int64_t twoByteCharacters = t.twoByteCharacters;
  // Text holds few distinct characters, each many times: the last one's
  // replacement is kept at hand.
  char32_t lastCodePoint = 0x110000;
  const CachedReplacement* last = nullptr;
  const unsigned char* const from = t.from;
  const unsigned char* const text = t.text;
  TextSegment* const segments = t.segments;
  std::size_t segmentCount = t.segmentCount;
  t.uncached = 0x110000;
  while (to - p >= 32 && out < t.textLimit && segmentCount < t.segmentLimit) {
    uint32_t stops = Blocks::copyAndFindStops(p, out);
    if (stops == 0) {
      p += 32;
      out += 32;
      if (p - runStart < t.runHandedOut) continue;
      // A letter at the end may take a mark; it goes with the next batch.
      if (isAsciiLetter(p[-1])) {
        --p;
        --out;
      }
      t.goesOn = true;
      break;
    }
    auto at = __builtin_ctz(stops);
    p += at;
    out += at;
    if (to - p < 3) break;
    unsigned char c = *p;
    if (kPlainDecodedBytes[c] || (c == '&' && p[1] != '#')) {
      ++p;
      ++out;
      continue;
    }
    if (beginsCombiningMark(c)) {
      // A mark after a letter is decoded with the letter.
      if (p != from && isAsciiLetter(p[-1])) {
        --p;
        --out;
      }
      break;
    }
    if (!isTwoByteLead(c) || !isContinuationByte(p[1]) || beginsCombiningMark(p[2])) break;
    auto codePoint = static_cast<char32_t>((c & 0x1Fu) << 6 | (p[1] & 0x3Fu));
    if (codePoint != lastCodePoint) {
      last = &t.replacements[codePoint % t.replacementCount];
      if (last->codePoint != codePoint) {
        t.uncached = codePoint;
        break;
      }
      lastCodePoint = codePoint;
    }
    const CachedReplacement& replacement = *last;
    if (!replacement.entity) break;
    TextSegment& segment = segments[segmentCount++];
    segment.at = static_cast<uint32_t>(out - text);
    segment.offset = static_cast<uint32_t>(t.firstOffset + (p - from));
    segment.index = static_cast<uint32_t>(t.firstIndex + (p - from) - twoByteCharacters);
    segment.codePoint = codePoint;
    segment.length = replacement.size;
    segment.sourceLength = 2;
    segment.characters = 1;
    segment.bytes = false;
    __builtin_memcpy(out, replacement.text, sizeof replacement.text);  // the text has room past its limit
    out += replacement.size;
    p += 2;
    ++twoByteCharacters;
    runStart = p;
  }
  t.segmentCount = segmentCount;
  t.twoByteCharacters = twoByteCharacters;
  t.p = p;
  t.out = out;
}

}  // namespace
}  // namespace icaddlint::simd
