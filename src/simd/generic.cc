/*
 * Runs the kernels in plain C++, without vector instructions. Most are thin instances of the
 * templates in byte_rules.h, which hold the loops; GenericBlocks and GenericMarks supply the block
 * step that translateWith and classifyWith call. genericKernels() hands all of them out through
 * one constant table.
 */
#include <cstring>

#include "simd/byte_rules.h"
#include "simd/kernels.h"

namespace icaddlint::simd {

namespace {

PlainRun scanPlainRunGeneric(const unsigned char* p, const unsigned char* end, char* copy) {
  return scanOneByOne<false, false>(p, end, 0, copy, nullptr);
}

PlainRun scanTextRunGeneric(const unsigned char* p, const unsigned char* end) {
  return scanOneByOne<true, false>(p, end, 0, nullptr, nullptr);
}

PlainRun scanTextRunWithPairsGeneric(const unsigned char* p, const unsigned char* end, HighPairs* pairs) {
  return scanOneByOne<true, true>(p, end, 0, nullptr, pairs);
}

const unsigned char* plainBytesGeneric(const unsigned char* p, const unsigned char* end) {
  return plainOneByOne<false>(p, end, nullptr);
}

const unsigned char* copyPlainBytesGeneric(const unsigned char* p, const unsigned char* end,
                                           unsigned char* out) {
  return plainOneByOne<true>(p, end, out);
}

// Eight bytes at a time: any with its high bit set ends the run there.
const unsigned char* endOfAsciiGeneric(const unsigned char* p, const unsigned char* end) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // The word only tells that a high bit is there, not where: the loop below finds the byte
    // within eight steps, whatever the byte order.
    if ((word & kHighBits) != 0) break;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

struct GenericBlocks {
  static uint32_t copyAndFindStops(const unsigned char* p, unsigned char* out) {
    std::memcpy(out, p, 32);
    uint32_t stops = 0;
    // Bit i stands for p[i]: a lone "&" at p[5] gives 0x20, whose 5 trailing zeros are how far
    // translateWith moves p and out before it looks at that byte.
    for (int i = 0; i < 32; ++i) stops |= static_cast<uint32_t>(!kPlainDecodedBytes[p[i]]) << i;
    return stops;
  }
};

void translateQuicklyGeneric(QuickTranslation& translation) { translateWith<GenericBlocks>(translation); }

struct GenericMarks {
  static BlockMarks marksOf(const unsigned char* p) { return marksOneByOne(p, kMarkBlock); }
};

std::size_t classifyBlocksGeneric(const unsigned char* p, const unsigned char* end, BlockMarks* marks,
                                  std::size_t count) {
  return classifyWith<GenericMarks>(p, end, marks, count);
}

std::size_t plainTextBlocksGeneric(const unsigned char*, std::size_t) { return 0; }

}  // namespace

const Kernels& genericKernels() {
  // The order must be that of the members of Kernels: plainBytes and endOfAscii have the same
  // type, so swapping them would still compile.
  static constexpr Kernels kGeneric = {
      scanPlainRunGeneric,    scanTextRunGeneric, scanTextRunWithPairsGeneric, plainBytesGeneric,
      copyPlainBytesGeneric,  endOfAsciiGeneric,  translateQuicklyGeneric,     classifyBlocksGeneric,
      plainTextBlocksGeneric, "generic"};
  return kGeneric;
}

}  // namespace icaddlint::simd
