#include "simd/avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "encoding/utf8_lead.h"
#include "simd/kernels.h"

// What follows up to avx2Kernels() is compiled for AVX2, the rules of
// byte_rules.h too, so that they inline into the vector loops; it runs only
// where avx2Kernels() finds the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

#include "simd/byte_rules.h"

namespace icaddlint::simd {

namespace {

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
// A block's mask of special bytes, width of them, less those at its bottom
// that a text run takes: its lowest bit, if any, is where the run stops. A
// pair cut by the block's end is a stop, taken by whoever called the scan.
template <bool withPairs>
inline __attribute__((always_inline)) uint32_t stopsOfTextRun(const unsigned char* p,
                                                              const unsigned char* end, uint32_t mask,
                                                              HighPairs* pairs, int width) {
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
    __m128i special =
        _mm_or_si128(_mm_or_si128(inRange(bytes, '{', static_cast<char>(165)), inRange(bytes, '[', 6)),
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
                                                                     const unsigned char* end, char* copy,
                                                                     HighPairs* pairs) {
  const __m256i lowGroups =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.low.data())));
  const __m256i highGroups =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.high.data())));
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
    auto blankMask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '))));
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

// A block of 64 bytes classified as two of 32, the special bytes by the
// half groups' shuffle.
struct Avx2Marks {
  static uint32_t specialOf(__m256i bytes, __m256i lowGroups, __m256i highGroups) {
    const __m256i halfMask = _mm256_set1_epi8(0x0f);
    __m256i low = _mm256_shuffle_epi8(lowGroups, _mm256_and_si256(bytes, halfMask));
    __m256i high = _mm256_shuffle_epi8(highGroups, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask));
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256())));
  }
  static BlockMarks marksOf(const unsigned char* p) {
    const __m256i lowGroups = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.low.data())));
    const __m256i highGroups = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.high.data())));
    const __m256i blank = _mm256_set1_epi8(' ');
    __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    BlockMarks marks{0, 0, 0};
    marks.special = specialOf(first, lowGroups, highGroups) |
                    static_cast<uint64_t>(specialOf(second, lowGroups, highGroups)) << 32;
    marks.blank =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, blank))) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, blank))))
            << 32;
    marks.blanks = __builtin_popcountll(marks.blank);
    return marks;
  }
};

__attribute__((target("avx2,popcnt"))) std::size_t classifyBlocksAvx2(const unsigned char* p,
                                                                      const unsigned char* end,
                                                                      BlockMarks* marks, std::size_t count) {
  return classifyWith<Avx2Marks>(p, end, marks, count);
}

// The bytes below the blank (compared signed, so the bytes above 127 are
// among them) and "&" are found 32 at a time; the tabs, line ends and form
// feeds among them are passed over within the block.
template <bool copy>
__attribute__((target("avx2"))) const unsigned char* plainThirtyTwoAtATime(const unsigned char* p,
                                                                           const unsigned char* end,
                                                                           unsigned char* out) {
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i ampersand = _mm256_set1_epi8('&');
  // Where nothing is copied, four blocks are looked at together first.
  if (!copy) {
    for (; end - p >= 128; p += 128) {
      __m256i any = _mm256_setzero_si256();
      for (int block = 0; block < 4; ++block) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * block));
        any = _mm256_or_si256(
            any, _mm256_or_si256(_mm256_cmpgt_epi8(blank, bytes), _mm256_cmpeq_epi8(bytes, ampersand)));
      }
      if (!_mm256_testz_si256(any, any)) break;
    }
  }
  for (; end - p >= 32; p += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (copy) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      out += 32;
    }
    __m256i maybe = _mm256_or_si256(_mm256_cmpgt_epi8(blank, bytes), _mm256_cmpeq_epi8(bytes, ampersand));
    for (auto stops = static_cast<uint32_t>(_mm256_movemask_epi8(maybe)); stops != 0; stops &= stops - 1) {
      int at = __builtin_ctz(stops);
      if (!kPlainDecodedBytes[p[at]]) return p + at;
    }
  }
  return p;
}
// The plain bytes of [p, end) up to the first byte that is not plain: gives
// back that byte's place, or end. With copy they go to out too, which has
// room for end - p bytes.
template <bool copy>
__attribute__((target("avx2"))) const unsigned char* plainBytes(const unsigned char* p,
                                                                const unsigned char* end,
                                                                unsigned char* out) {
  {
    const unsigned char* from = p;
    p = plainThirtyTwoAtATime<copy>(p, end, out);
    if (p != end && !kPlainDecodedBytes[*p]) return p;
    if (copy) out += p - from;  // short of a block
  }
  // A byte below the blank (compared signed, so the bytes above 127 are
  // among them) that is no tab or line end, or an "&".
  const __m128i blank = _mm_set1_epi8(' ');
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (copy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += 16;
    }
    __m128i below = _mm_cmplt_epi8(bytes, blank);
    __m128i kept = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\f')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    __m128i stop = _mm_or_si128(_mm_andnot_si128(kept, below), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    if (int mask = _mm_movemask_epi8(stop); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return plainOneByOne<copy>(p, end, out);
}

__attribute__((target("avx2"))) const unsigned char* asciiThirtyTwoAtATime(const unsigned char* p,
                                                                           const unsigned char* end) {
  for (; end - p >= 128; p += 128) {
    const auto* blocks = reinterpret_cast<const __m256i*>(p);
    __m256i any =
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(blocks), _mm256_loadu_si256(blocks + 1)),
                        _mm256_or_si256(_mm256_loadu_si256(blocks + 2), _mm256_loadu_si256(blocks + 3)));
    if (_mm256_movemask_epi8(any) != 0) break;
  }
  for (; end - p >= 32; p += 32)
    if (auto high = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
        high != 0)
      return p + __builtin_ctz(high);
  return p;
}

// The end of the run of ASCII bytes from p.
__attribute__((target("avx2"))) const unsigned char* endOfAsciiAvx2(const unsigned char* p,
                                                                    const unsigned char* end) {
  p = asciiThirtyTwoAtATime(p, end);
  for (; end - p >= 16; p += 16)
    if (int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); high != 0)
      return p + __builtin_ctz(static_cast<unsigned>(high));
  while (p != end && *p < 0x80) ++p;
  return p;
}

PlainRun scanPlainRunAvx2(const unsigned char* p, const unsigned char* end, char* copy) {
  return scanThirtyTwoAtATime<false, false>(p, end, copy, nullptr);
}

PlainRun scanTextRunAvx2(const unsigned char* p, const unsigned char* end) {
  return scanThirtyTwoAtATime<true, false>(p, end, nullptr, nullptr);
}

PlainRun scanTextRunWithPairsAvx2(const unsigned char* p, const unsigned char* end, HighPairs* pairs) {
  return scanThirtyTwoAtATime<true, true>(p, end, nullptr, pairs);
}

const unsigned char* plainBytesAvx2(const unsigned char* p, const unsigned char* end) {
  return plainBytes<false>(p, end, nullptr);
}

const unsigned char* copyPlainBytesAvx2(const unsigned char* p, const unsigned char* end,
                                        unsigned char* out) {
  return plainBytes<true>(p, end, out);
}

// The bytes below the blank (compared signed, so the bytes above 127 are
// among them) and "&".
struct Avx2Blocks {
  static uint32_t copyAndFindStops(const unsigned char* p, unsigned char* out) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpgt_epi8(_mm256_set1_epi8(' '), bytes), _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('&')))));
  }
};

__attribute__((target("avx2"))) void translateQuicklyAvx2(QuickTranslation& translation) {
  translateWith<Avx2Blocks>(translation);
}

// The recogniser's test of plain text, 32 bytes at a time.
// Marks those of the 32 bytes from bytes on that are below the blank,
// compared signed (the controls and every byte from 0x80), or the delete.
__attribute__((target("avx2"))) inline __m256i unprintableBytes(const unsigned char* bytes) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  return _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(' '), v),
                         _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F)));
}

// Whether the 32 bytes from bytes on hold one that is no plain text; the
// allowed controls pass.
__attribute__((target("avx2"))) inline bool oddBlock(const unsigned char* bytes) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  __m256i allowed =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))),
                      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\f'))),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\x1A'))));
  return _mm256_movemask_epi8(_mm256_andnot_si256(allowed, unprintableBytes(bytes))) != 0;
}

// Where the first 32-byte block holding a byte that is no plain text
// begins, or the end of the last whole block.
__attribute__((target("avx2"))) std::size_t plainTextBlocksAvx2(const unsigned char* bytes,
                                                                std::size_t size) {
  std::size_t at = 0;
  // Most stretches of 128 bytes hold no control at all, not even a line end:
  // those pass on two tests a block; the others are looked at block by block.
  for (; at + 128 <= size; at += 128) {
    __m256i any = _mm256_or_si256(
        _mm256_or_si256(unprintableBytes(bytes + at), unprintableBytes(bytes + at + 32)),
        _mm256_or_si256(unprintableBytes(bytes + at + 64), unprintableBytes(bytes + at + 96)));
    if (_mm256_movemask_epi8(any) == 0) continue;
    for (std::size_t block = at; block < at + 128; block += 32)
      if (oddBlock(bytes + block)) return block;
  }
  for (; at + 32 <= size; at += 32)
    if (oddBlock(bytes + at)) return at;
  return at;
}

}  // namespace

}  // namespace icaddlint::simd

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace icaddlint::simd {

const Kernels* avx2Kernels() {
  static constexpr Kernels kAvx2 = {
      scanPlainRunAvx2,    scanTextRunAvx2, scanTextRunWithPairsAvx2, plainBytesAvx2,
      copyPlainBytesAvx2,  endOfAsciiAvx2,  translateQuicklyAvx2,     classifyBlocksAvx2,
      plainTextBlocksAvx2, "avx2"};
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &kAvx2 : nullptr;
}

}  // namespace icaddlint::simd

#else

namespace icaddlint::simd {

const Kernels* avx2Kernels() { return nullptr; }

}  // namespace icaddlint::simd

#endif
