#include "scan/plain_run.h"

#include <array>

#include "findings/char_stats.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace icaddlint {

namespace {

constexpr bool specialBytesCoverTheReportedOnes() {
  for (int c = 0; c < 256; ++c)
    if ((CharStats::isReportedCharacter(c) || c == '<' || c == '>' || c == '&') && !isSpecialByte(c))
      return false;
  return true;
}
static_assert(specialBytesCoverTheReportedOnes());

#if defined(__x86_64__)
// The sixteen-byte scanner counts the blanks of a block's mask.
constexpr std::array<unsigned char, 256> makeBitCounts() {
  std::array<unsigned char, 256> counts{};
  for (int i = 1; i < 256; ++i) counts[i] = static_cast<unsigned char>(counts[i / 2] + (i & 1));
  return counts;
}
constexpr std::array<unsigned char, 256> kBitCount = makeBitCounts();

int32_t bitCount(uint32_t mask) {
  return kBitCount[mask & 0xff] + kBitCount[(mask >> 8) & 0xff] + kBitCount[(mask >> 16) & 0xff] +
         kBitCount[mask >> 24];
}
#endif

// An "&" that a text run takes as plain: one that neither a blank (an error
// of its own) nor a "#" (which may begin a reference the reader notes)
// follows, and not the last byte, whose follower is not known yet.
bool ampersandIsPlain(const unsigned char* p, const unsigned char* end) {
  return *p == '&' && end - p >= 2 && p[1] != ' ' && p[1] != '#';
}

// A character of two bytes at p that a text run takes, counted.
bool takesPair(const unsigned char* p, const unsigned char* end, HighPairs& pairs) {
  if (*p < 0xC2 || *p > 0xDF || end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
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

#if defined(__x86_64__)
// A block's mask of special bytes, width of them, less those at its bottom
// that a text run takes: its lowest bit, if any, is where the run stops. A
// pair cut by the block's end is a stop, taken by whoever called the scan.
template <bool withPairs>
inline __attribute__((always_inline)) uint32_t stopsOfTextRun(const unsigned char* p, const unsigned char* end, uint32_t mask, HighPairs* pairs,
                        int width) {
  for (; mask != 0; mask &= mask - 1) {
    int at = __builtin_ctz(mask);
    if (p[at] < 0x80 && p[at] != '&') return mask;  // most stops: a line end, a tag
    if (ampersandIsPlain(p + at, end)) continue;
    if (!withPairs || at + 1 == width || !takesPair(p + at, end, *pairs)) return mask;
    mask &= mask - 1;  // the lead byte; the loop clears its continuation
  }
  return 0;
}

// Blanks are counted per byte lane, and added up before a lane can wrap.
constexpr int kBlocksBeforeWrap = 255;

int32_t addUpBlanks(__m128i blankCounts) {
  __m128i sums = _mm_sad_epu8(blankCounts, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}

// (x - low) below count, unsigned, through a signed compare of biased values.
__m128i inRange(__m128i x, char low, char count) {
  __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i shifted = _mm_xor_si128(_mm_sub_epi8(x, _mm_set1_epi8(low)), bias);
  return _mm_cmplt_epi8(shifted, _mm_xor_si128(_mm_set1_epi8(count), bias));
}

// Whole blocks are copied as they are read: the copy's room is the scan's.
template <bool text, bool withPairs>
PlainRun scanSixteenAtATime(const unsigned char* p, const unsigned char* end, int32_t blanks, char* copy,
                            HighPairs* pairs) {
  __m128i blankCounts = _mm_setzero_si128();
  int blocks = 0;
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (copy != nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), bytes);
      copy += 16;
    }
    __m128i special = _mm_or_si128(
        _mm_or_si128(inRange(bytes, '{', static_cast<char>(165)), inRange(bytes, '[', 6)),
        _mm_or_si128(inRange(bytes, '<', 5), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))));
    __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    auto specialMask = static_cast<uint32_t>(_mm_movemask_epi8(special));
    if (text && specialMask != 0) specialMask = stopsOfTextRun<withPairs>(p, end, specialMask, pairs, 16);
    if (specialMask != 0) {
      int before = __builtin_ctz(specialMask);
      uint32_t blankMask = static_cast<uint32_t>(_mm_movemask_epi8(blank)) & ((1u << before) - 1);
      return {p + before, blanks + addUpBlanks(blankCounts) + bitCount(blankMask)};
    }
    blankCounts = _mm_sub_epi8(blankCounts, blank);
    if (++blocks == kBlocksBeforeWrap) {
      blanks += addUpBlanks(blankCounts);
      blankCounts = _mm_setzero_si128();
      blocks = 0;
    }
  }
  return scanOneByOne<text, withPairs>(p, end, blanks + addUpBlanks(blankCounts), copy, pairs);
}

// The special bytes in groups of high halves that share their special low
// halves: a byte is special when its high half's group is among its low
// half's groups, which a byte shuffle looks up sixteen bytes at a time.
struct HalfGroups {
  std::array<unsigned char, 16> low{};
  std::array<unsigned char, 16> high{};
};

constexpr HalfGroups makeHalfGroups() {
  std::array<uint16_t, 8> rows{};  // each group's special low halves
  int count = 0;
  HalfGroups groups;
  for (int high = 0; high < 16; ++high) {
    uint16_t row = 0;
    for (int low = 0; low < 16; ++low)
      if (isSpecialByte(high * 16 + low)) row = static_cast<uint16_t>(row | 1 << low);
    if (row == 0) continue;
    int g = 0;
    while (g < count && rows[g] != row) ++g;
    if (g == count) rows[count++] = row;
    groups.high[high] = static_cast<unsigned char>(1 << g);
  }
  for (int g = 0; g < count; ++g)
    for (int low = 0; low < 16; ++low)
      if ((rows[g] >> low) & 1) groups.low[low] = static_cast<unsigned char>(groups.low[low] | 1 << g);
  return groups;
}
constexpr HalfGroups kHalfGroups = makeHalfGroups();

constexpr bool halfGroupsAreExact() {
  for (int c = 0; c < 256; ++c)
    if (((kHalfGroups.high[c >> 4] & kHalfGroups.low[c & 15]) != 0) != isSpecialByte(c)) return false;
  return true;
}
static_assert(halfGroupsAreExact());

// Blanks are counted from each block's bit mask.
template <bool text, bool withPairs>
__attribute__((target("avx2,popcnt"))) PlainRun scanThirtyTwoAtATime(const unsigned char* p,
                                                                      const unsigned char* end,
                                                                      char* copy, HighPairs* pairs) {
  const __m256i lowGroups = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.low.data())));
  const __m256i highGroups = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.high.data())));
  const __m256i halfMask = _mm256_set1_epi8(0x0f);
  int32_t blanks = 0;
  for (; end - p >= 32; p += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (copy != nullptr) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy), bytes);
      copy += 32;
    }
    __m256i low = _mm256_shuffle_epi8(lowGroups, _mm256_and_si256(bytes, halfMask));
    __m256i high = _mm256_shuffle_epi8(highGroups, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask));
    __m256i plain = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    auto blankMask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '))));
    auto specialMask = ~static_cast<uint32_t>(_mm256_movemask_epi8(plain));
    if (text && specialMask != 0) specialMask = stopsOfTextRun<withPairs>(p, end, specialMask, pairs, 32);
    if (specialMask != 0) {
      // The blanks below the lowest special byte.
      uint32_t below = (specialMask & -specialMask) - 1;
      return {p + __builtin_ctz(specialMask), blanks + __builtin_popcount(blankMask & below)};
    }
    blanks += __builtin_popcount(blankMask);
  }
  return scanSixteenAtATime<text, withPairs>(p, end, blanks, copy, pairs);
}
#endif

}  // namespace

PlainRun scanPlainRun(const unsigned char* p, const unsigned char* end, char* copy) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return scanThirtyTwoAtATime<false, false>(p, end, copy, nullptr);
  return scanSixteenAtATime<false, false>(p, end, 0, copy, nullptr);
#else
  return scanOneByOne<false, false>(p, end, 0, copy, nullptr);
#endif
}

PlainRun scanTextRun(const unsigned char* p, const unsigned char* end, HighPairs* pairs) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2"))
    return pairs != nullptr ? scanThirtyTwoAtATime<true, true>(p, end, nullptr, pairs)
                            : scanThirtyTwoAtATime<true, false>(p, end, nullptr, nullptr);
  return pairs != nullptr ? scanSixteenAtATime<true, true>(p, end, 0, nullptr, pairs)
                          : scanSixteenAtATime<true, false>(p, end, 0, nullptr, nullptr);
#else
  return pairs != nullptr ? scanOneByOne<true, true>(p, end, 0, nullptr, pairs)
                          : scanOneByOne<true, false>(p, end, 0, nullptr, nullptr);
#endif
}

}  // namespace icaddlint
