#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "simd/kernels.h"

namespace icaddlint::simd {
namespace {

// Inputs for the kernels: plain text with one to three marks of a kind at
// any offset, so that marks fall on every side of the 16-, 32- and 64-byte
// blocks the kernels look at, in runs long and short.
class Inputs {
 public:
  explicit Inputs(unsigned seed) : random_(seed) {}

  std::vector<unsigned char> next(const std::vector<std::string>& marks) {
    std::size_t length = random_() % 10 == 0 ? 1000 + random_() % 3000 : random_() % 300;
    std::vector<unsigned char> bytes(length);
    static const char kPlain[] = "abc XYZ 019 .,;:!'\"()-*+/ oe";
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(kPlain[random_() % (sizeof kPlain - 1)]);
    for (int n = 1 + static_cast<int>(random_() % 3); n > 0 && length > 0; --n) {
      const std::string& mark = marks[random_() % marks.size()];
      std::size_t at = random_() % length;
      for (std::size_t i = 0; i < mark.size() && at + i < length; ++i)
        bytes[at + i] = static_cast<unsigned char>(mark[i]);
    }
    return bytes;
  }

 private:
  std::mt19937 random_;
};

// The marks the scans stop at or pass over: markup, line ends, controls,
// "&" before a name, a blank, a "#" or the end, two-byte characters of
// UTF-8 whole and broken, longer ones, and bytes above ASCII alone.
const std::vector<std::string> kMarks = {
    "<",        ">",    "&",    "&amp;",        "& ",       "&#",   "&#x41;", "\r\n", "\n",
    "\t",       "\f",   "\x01", "\x0b",         "\x7f",     "[",    "@",      "{",    "\xc3\xb6",
    "\xc3\xbc", "\xc3", "\xb6", "\xe2\x80\x94", "\xcc\x88", "\x80", "\xff",   "?",
};

// A text run with pairs as the first pass takes it: where the kernel stops
// at a pair whose bytes were met before, the caller takes it and goes on.
PlainRun wholeTextRun(const Kernels& kernels, const unsigned char* p, const unsigned char* end,
                      HighPairs& pairs) {
  int32_t blanks = 0;
  for (;;) {
    PlainRun run = kernels.scanTextRunWithPairs(p, end, &pairs);
    blanks += run.blanks;
    p = run.end;
    if (end - p < 2 || p[0] < 0xC2 || p[0] > 0xDF || (p[1] & 0xC0) != 0x80 || pairs.counts[p[0]] == 0 ||
        pairs.counts[p[1]] == 0)
      return {p, blanks};
    ++pairs.counts[p[0]];
    ++pairs.counts[p[1]];
    ++pairs.taken;
    p += 2;
  }
}

TEST(Kernels, AgreeWithTheGenericOnes) {
  const Kernels& fast = kernels();
  const Kernels& generic = genericKernels();
  Inputs inputs(7);
  for (int round = 0; round < 4000; ++round) {
    std::vector<unsigned char> bytes = inputs.next(kMarks);
    const unsigned char* begin = bytes.data();
    const unsigned char* end = begin + bytes.size();
    for (std::size_t skip : {std::size_t{0}, std::size_t{1}, std::size_t{31}}) {
      const unsigned char* from = begin + std::min(skip, bytes.size());
      SCOPED_TRACE(testing::Message() << "round " << round << ", from " << skip << " (" << fast.name << ")");

      std::vector<char> copyFast(bytes.size()), copyGeneric(bytes.size());
      PlainRun a = fast.scanPlainRun(from, end, copyFast.data());
      PlainRun b = generic.scanPlainRun(from, end, copyGeneric.data());
      ASSERT_EQ(a.end, b.end);
      ASSERT_EQ(a.blanks, b.blanks);
      ASSERT_TRUE(std::equal(copyFast.begin(), copyFast.begin() + (a.end - from), copyGeneric.begin()));

      a = fast.scanTextRun(from, end);
      b = generic.scanTextRun(from, end);
      ASSERT_EQ(a.end, b.end);
      ASSERT_EQ(a.blanks, b.blanks);

      // Pairs whose bytes were met before: the counts move alike. A kernel
      // may stop at a pair cut by the end of its block, which its caller
      // takes: taken so, the runs end alike.
      std::array<int64_t, 256> countsFast{}, countsGeneric{};
      countsFast[0xC3] = countsFast[0xB6] = countsGeneric[0xC3] = countsGeneric[0xB6] = 1;
      HighPairs pairsFast{countsFast.data(), 0}, pairsGeneric{countsGeneric.data(), 0};
      a = wholeTextRun(fast, from, end, pairsFast);
      b = wholeTextRun(generic, from, end, pairsGeneric);
      ASSERT_EQ(a.end, b.end);
      ASSERT_EQ(a.blanks, b.blanks);
      ASSERT_EQ(pairsFast.taken, pairsGeneric.taken);
      ASSERT_EQ(countsFast, countsGeneric);

      ASSERT_EQ(fast.plainBytes(from, end), generic.plainBytes(from, end));
      std::vector<unsigned char> outFast(bytes.size()), outGeneric(bytes.size());
      const unsigned char* stop = fast.copyPlainBytes(from, end, outFast.data());
      ASSERT_EQ(stop, generic.copyPlainBytes(from, end, outGeneric.data()));
      ASSERT_TRUE(std::equal(outFast.begin(), outFast.begin() + (stop - from), outGeneric.begin()));
      ASSERT_TRUE(std::equal(from, stop, outFast.begin()));
      ASSERT_EQ(fast.endOfAscii(from, end), generic.endOfAscii(from, end));

      // The walk's masks: each bit as the byte rules class its byte, the
      // bits past the end special, the blanks counted.
      std::array<BlockMarks, 16> marksFast{}, marksGeneric{};
      const auto size = static_cast<std::size_t>(end - from);
      std::size_t blocks = fast.classifyBlocks(from, end, marksFast.data(), marksFast.size());
      ASSERT_EQ(blocks, generic.classifyBlocks(from, end, marksGeneric.data(), marksGeneric.size()));
      ASSERT_EQ(blocks, std::min<std::size_t>(marksFast.size(), (size + 63) / 64));
      for (std::size_t i = 0; i < blocks; ++i) {
        ASSERT_EQ(marksFast[i].special, marksGeneric[i].special) << "block " << i;
        ASSERT_EQ(marksFast[i].blank, marksGeneric[i].blank) << "block " << i;
        ASSERT_EQ(marksFast[i].blanks, marksGeneric[i].blanks) << "block " << i;
        uint64_t special = 0, blank = 0;
        for (std::size_t bit = 0; bit < 64; ++bit) {
          std::size_t at = 64 * i + bit;
          special |= static_cast<uint64_t>(at >= size || isSpecialByte(from[at])) << bit;
          blank |= static_cast<uint64_t>(at < size && from[at] == ' ') << bit;
        }
        ASSERT_EQ(marksGeneric[i].special, special) << "block " << i;
        ASSERT_EQ(marksGeneric[i].blank, blank) << "block " << i;
        ASSERT_EQ(marksGeneric[i].blanks, __builtin_popcountll(blank)) << "block " << i;
      }
    }
  }
}

// Text that repeats one character many times, as most text above ASCII
// does, every run from its start to its stop: the character's places,
// packed or apart, among other characters, its bytes alone or swapped, and
// stops, so that each falls on every side of a block's end.
TEST(Kernels, TakeARepeatedCharacterAsTheGenericOnesDo) {
  const std::vector<std::string> pieces = {"\xc3\xb6",    "\xc3\xb6", "\xc3\xb6\xc3\xb6",
                                           "\xc3\xbc",    "\xc3",     "\xb6",
                                           "\xb6\xc3",    "a",        "bc de ",
                                           "fgh ",        "  ",       "\n",
                                           "&x",          "&#",       "<",
                                           "\xe2\x80\x94"};
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    std::vector<unsigned char> bytes;
    std::size_t length = 40 + random() % 300;
    while (bytes.size() < length) {
      const std::string& piece = pieces[random() % pieces.size()];
      if (piece.size() == 1 && piece[0] < 0x40 && random() % 4 != 0) continue;  // stops fewer
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (std::size_t skip = 0; skip < 33; ++skip) {
      // Every run from its start to its stop, the counts kept from one to
      // the next as the first pass keeps them.
      std::array<int64_t, 256> countsFast{}, countsGeneric{};
      for (auto* counts : {&countsFast, &countsGeneric})
        (*counts)[0xC3] = (*counts)[0xB6] = (*counts)[0xBC] = 1;
      const unsigned char* end = bytes.data() + bytes.size();
      for (const unsigned char* p = bytes.data() + skip; p < end;) {
        HighPairs pairsFast{countsFast.data(), 0}, pairsGeneric{countsGeneric.data(), 0};
        PlainRun a = wholeTextRun(kernels(), p, end, pairsFast);
        PlainRun b = wholeTextRun(genericKernels(), p, end, pairsGeneric);
        ASSERT_EQ(a.end, b.end) << skip;
        ASSERT_EQ(a.blanks, b.blanks) << skip;
        ASSERT_EQ(pairsFast.taken, pairsGeneric.taken) << skip;
        ASSERT_EQ(countsFast, countsGeneric) << skip;
        p = a.end + 1;
      }
    }
  }
}

// The recogniser's blocks of plain text: every byte before the place given
// is plain text, and the block there (if whole) holds one that is not.
TEST(Kernels, FindTheFirstBlockThatIsNoPlainText) {
  auto plainText = [](unsigned char b) {
    return (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == 0x1A;
  };
  Inputs inputs(5);
  const std::vector<std::string> marks = {"\t",   "\r\n", "\f",       "\x1a", "\x01",
                                          "\x7f", "\x80", "\xc3\xb6", "\x1b"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> bytes = inputs.next(marks);
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (const Kernels* each : {&kernels(), &genericKernels()}) {
      std::size_t at = each->plainTextBlocks(bytes.data(), bytes.size());
      ASSERT_EQ(at % 32, 0u);
      ASSERT_LE(at, bytes.size());
      for (std::size_t i = 0; i < at; ++i) ASSERT_TRUE(plainText(bytes[i])) << i;
      if (each != &genericKernels() && at + 32 <= bytes.size()) {
        bool odd = false;
        for (std::size_t i = at; i < at + 32; ++i) odd = odd || !plainText(bytes[i]);
        ASSERT_TRUE(odd);
      }
    }
  }
}

// The quick translation of UTF-8 by both: where it stops, the text and the
// segments it writes, and the character it asks the reader to look up.
struct Translated {
  std::vector<unsigned char> text;
  std::vector<TextSegment> segments;
  QuickTranslation t;
};

Translated translate(const Kernels& kernels, const std::vector<unsigned char>& bytes,
                     const std::vector<CachedReplacement>& replacements) {
  Translated result;
  result.text.assign(bytes.size() * 8 + 64, 0);
  result.segments.assign(bytes.size() + 4, TextSegment());
  QuickTranslation& t = result.t;
  t.p = t.from = bytes.data();
  t.to = bytes.data() + bytes.size();
  t.out = result.text.data();
  t.textLimit = result.text.data() + result.text.size() - 64;
  t.text = result.text.data();
  t.runHandedOut = 256;
  t.segments = result.segments.data();
  t.segmentCount = 1;
  t.segmentLimit = result.segments.size() - 2;
  t.replacements = replacements.data();
  t.replacementCount = replacements.size();
  kernels.translateQuickly(t);
  result.text.resize(static_cast<std::size_t>(t.out - result.text.data()));
  result.segments.resize(t.segmentCount);
  return result;
}

// Mostly characters it writes, and among them each kind of stop.
const std::vector<std::string> kTranslationMarks = {
    "\xc3\xb6", "\xc3\xb6", "\xc3\xb6", "\xc3\xb6",  "a\xc3\xb6 ",   "&amp;", "&#",   "\t",
    "\r\n",     "\xc3\xbc", "\xc4\x80", "a\xcc\x88", "\xe2\x80\x94", "\xc3",  "\x01",
};

TEST(Kernels, TranslateUtf8AsTheGenericOnesDo) {
  // "ö" has an entity in the table, "ü" none; "—" and the combining mark
  // stop the translation, as does a character not yet in the table.
  std::vector<CachedReplacement> replacements(16);
  auto put = [&](char32_t c, const char* text, bool entity) {
    CachedReplacement& entry = replacements[c % replacements.size()];
    entry.codePoint = c;
    entry.size = static_cast<uint8_t>(std::strlen(text));
    entry.entity = entity;
    std::memcpy(entry.text, text, entry.size);
  };
  put(0xF6, "&ouml;", true);
  put(0xFC, "&#252;", false);
  Inputs inputs(11);
  int translatedSome = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> bytes = inputs.next(kTranslationMarks);
    SCOPED_TRACE(testing::Message() << "round " << round);
    Translated a = translate(kernels(), bytes, replacements);
    Translated b = translate(genericKernels(), bytes, replacements);
    // Each may stop a block short of the other near the end of the bytes
    // or of a long run (where the reader goes on): what both took agrees.
    std::ptrdiff_t takenA = a.t.p - bytes.data();
    std::ptrdiff_t takenB = b.t.p - bytes.data();
    ASSERT_LT(std::abs(takenA - takenB), 35);
    const Translated& shorter = takenA <= takenB ? a : b;
    const Translated& longer = takenA <= takenB ? b : a;
    ASSERT_TRUE(std::equal(shorter.text.begin(), shorter.text.end(), longer.text.begin()));
    ASSERT_LE(shorter.segments.size(), longer.segments.size());
    for (std::size_t i = 0; i < shorter.segments.size(); ++i) {
      ASSERT_EQ(shorter.segments[i].at, longer.segments[i].at);
      ASSERT_EQ(shorter.segments[i].offset, longer.segments[i].offset);
      ASSERT_EQ(shorter.segments[i].index, longer.segments[i].index);
      ASSERT_EQ(shorter.segments[i].codePoint, longer.segments[i].codePoint);
      ASSERT_EQ(shorter.segments[i].length, longer.segments[i].length);
    }
    // Both stop before anything they cannot write.
    for (const Translated* each : {&a, &b}) {
      const unsigned char* p = each->t.p;
      if (each->t.uncached != 0x110000 && !each->t.goesOn) {
        ASSERT_TRUE(p + 1 < each->t.to && p[0] >= 0xC2 && p[0] <= 0xDF);
        ASSERT_EQ(each->t.uncached, static_cast<char32_t>((p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu)));
      }
    }
    translatedSome += a.t.twoByteCharacters > 0;
  }
  EXPECT_GT(translatedSome, 300);
}

}  // namespace
}  // namespace icaddlint::simd
