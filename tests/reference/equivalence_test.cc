#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run_sequence.h"
#include "reference/reference_passes.h"
#include "simd/kernels.h"
#include "tags/tag_table.h"

namespace icaddlint {
namespace {

// Builds inputs that reach every rule the passes have: tags of the table in
// any case, with and without attributes, unknown and over-long tags, stray
// markup, control and high-bit characters, line ends of every kind, long
// plain runs that cross the reader's buffer, and well-nested documents that
// get a second pass.
class InputGenerator {
 public:
  explicit InputGenerator(unsigned seed) : random_(seed) {}

  std::string document(std::size_t size) {
    std::string text;
    bool nested = chance(3);
    while (text.size() < size) text += nested ? nestedPiece() : anyPiece();
    return text;
  }

 private:
  bool chance(int oneIn) { return pick(oneIn) == 0; }
  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  std::string word(std::size_t longest) {
    static const char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!'\"()-";
    std::string text;
    for (std::size_t n = 1 + pick(longest); n > 0; --n) text += kLetters[pick(sizeof kLetters - 1)];
    return text;
  }
  std::string plainRun(std::size_t longest) {
    std::string text;
    std::size_t length = 1 + pick(longest);
    while (text.size() < length) text += word(12) + std::string(1 + pick(2), ' ');
    return text;
  }
// GCC 12 at -O3 sees the inlined std::string insert and operator+ below
// copy an impossible length that overlaps itself (-Wrestrict); it does not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  std::string tableTag() {
    std::string name = TagTable[pick(kTagCount)].name;
    for (char& c : name)
      if (c >= 'a' && c <= 'z' && chance(4)) c = static_cast<char>(c - 32);
    if (chance(2)) name.insert(1, "/");
    if (chance(5)) {
      std::string attributes = " " + word(chance(4) ? 90 : 10);
      if (chance(6)) attributes += "\n" + word(5);
      name.insert(name.size() - 1, attributes);
    }
    return name;
  }
  std::string oddPiece() {
    static const char* const kPieces[] = {"&",
                                          "& ",
                                          ">",
                                          "<",
                                          "=",
                                          "@",
                                          "\\",
                                          "^",
                                          "_",
                                          "`",
                                          "|",
                                          "~",
                                          "{",
                                          "}",
                                          "?",
                                          "[",
                                          "]",
                                          "\t",
                                          "\f",
                                          "\x1b",
                                          "\x1a",
                                          "\r",
                                          "</>",
                                          "< para>",
                                          "<>",
                                          "&eacute;",
                                          "<pa<para>",
                                          "\r\n\r\n",
                                          "\n\n\n\n\n\n\n\n\n\n\n",
                                          "</ b>"};
    if (chance(8)) return std::string("\0", 1);
    if (chance(4)) return std::string(1, static_cast<char>(128 + pick(128)));
    if (chance(3)) return encodedPiece();
    if (chance(6)) return "<" + word(75) + (chance(2) ? ">" : "");
    return kPieces[pick(sizeof kPieces / sizeof kPieces[0])];
  }
  // Characters that are not ASCII, as UTF-8 and as single bytes; combining
  // marks after letters, byte order marks and numeric references.
  std::string encodedPiece() {
    static const char* const kPieces[] = {
        "\xC3\xA9",          "\xC3\x9F",  "\xE2\x80\x9C", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "e\xCC\x81",
        "A\xCC\x8A\xCC\x81", "s\xCC\xA6", "\xEF\xBB\xBF", "\xC3",         "\xE2\x82",         "\xED\xA0\x80",
        "&#x20AC;",          "&#233;",    "&#",           "\x81\x8D",     "\x93\x94"};
    return kPieces[pick(sizeof kPieces / sizeof kPieces[0])];
  }
  std::string anyPiece() {
    switch (pick(7)) {
      case 0:
        return tableTag();
      case 1:
        return "<" + word(8) + ">";
      case 2:
        return oddPiece();
      case 3:
        return chance(2) ? "\r\n" : "\n";
      case 4:
        return plainRun(chance(10) ? 3000 : 60);
      case 5:
        return std::string(1 + pick(20), ' ');
      default:
        return word(10) + " ";
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::string inlineText() {
    switch (pick(6)) {
      case 0:
        return "<b>" + plainRun(30) + "</b>";
      case 1:
        return "<it>" + plainRun(30) + "</it>";
      case 2:
        return "<b><it>" + word(5) + "</b></it>";  // interlaced
      case 3:
        return "<anchor id=" + word(4) + ">";
      case 4:
        return "<term>" + word(8) + "</>";
      default:
        return plainRun(chance(20) ? 2000 : 200);
    }
  }
  std::string nestedPiece() {
    switch (pick(5)) {
      case 0:
        return "<h" + std::to_string(1 + pick(6)) + ">" + plainRun(40) + "</h1>\r\n";
      case 1:
        return "<list>\r\n<litem>" + inlineText() + "</litem>\r\n<litem>" + word(9) +
               "</litem>\r\n</list>\r\n";
      case 2:
        return "\r\n";
      default:
        return "<para>" + inlineText() + inlineText() + "</para>\r\n";
    }
  }

  std::mt19937 random_;
};

struct Outcome {
  int64_t errors;
  std::string report;
  std::string target;
  std::string repairs;  // what a fix run tells beyond its findings
};

// The tag a fix run left without its text and the text it lost, in words.
std::string describe(const RepairSummary& repairs) {
  std::string text;
  if (const std::optional<Finding>& emptied = repairs.emptiedTag)
    text +=
        "emptied " + std::to_string(emptied->tag) + " at " + std::to_string(emptied->place.position) + ";";
  if (const std::optional<Finding>& lost = repairs.lostText)
    text += "lost at " + std::to_string(lost->place.position);
  return text;
}

// A UTF-16 source is the document's bytes, each taken for the character of
// that code, after a byte order mark; now and then a lone surrogate.
std::string asUtf16(const std::string& input, bool bigEndian) {
  std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    unsigned unit = c == 0x81 ? 0xD800 : c;
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    text += bigEndian ? high : low;
    text += bigEndian ? low : high;
  }
  return text;
}

Outcome runWith(const RunOptions& options, const std::string& input, const Passes& passes) {
  MemoryInputSource source(
      options.settings.encoding == SourceEncoding::kUtf16 ? asUtf16(input, input.size() % 2 == 0) : input);
  StringOutputStream report;
  StringOutputStream target;
  RepairSummary repairs;
  int64_t errors = runClassic(options.settings, source, report, options.fixMode ? &target : nullptr, passes,
                              nullptr, &repairs);
  return {errors, report.contents(), target.contents(), describe(repairs)};
}

RunOptions randomOptions(std::mt19937& random) {
  auto flag = [&random](unsigned oneIn) { return random() % oneIn == 0; };
  RunOptions options;
  options.fixMode = flag(2);
  options.settings.insertParagraphs = flag(2);
  options.settings.softReturns = flag(3);
  options.settings.keepAttributes = flag(3);
  if (flag(5)) options.named.add(SourceEncoding::kMac);
  if (flag(4)) options.named.add(SourceEncoding::kCp437);
  // Today's encodings, one at a time, in place of the classic tables.
  if (flag(2)) {
    options.named = {};
    const SourceEncoding kEncodings[] = {SourceEncoding::kUtf8, SourceEncoding::kUtf8,
                                         SourceEncoding::kWindows1252, SourceEncoding::kLatin1,
                                         SourceEncoding::kUtf16};
    options.named.add(kEncodings[random() % 5]);
  }
  settleEncoding(options);
  return options;
}

// ICADDLINT_EQUIVALENCE_SEEDS sets how many inputs a longer run tries.
unsigned seedCount() {
  const char* count = std::getenv("ICADDLINT_EQUIVALENCE_SEEDS");
  return count != nullptr ? static_cast<unsigned>(std::strtoul(count, nullptr, 10)) : 1500;
}

// Runs the fast and the plain passes over seeds inputs; gives back how many
// of them reached the second pass.
int expectAgreement(unsigned seeds) {
  const Passes plain{reference::firstPass, reference::secondPass, reference::firstPass};
  int secondPasses = 0;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    InputGenerator generator(seed);
    std::mt19937 random(seed);
    RunOptions options = randomOptions(random);
    std::size_t size = seed % 50 == 0 ? 150000 + seed * 10 : 50 + seed % 4000;
    std::string input = generator.document(size);
    Outcome fast = runWith(options, input, kPasses);
    Outcome expected = runWith(options, input, plain);
    EXPECT_EQ(fast.report, expected.report) << "seed " << seed;
    EXPECT_EQ(fast.target, expected.target) << "seed " << seed;
    EXPECT_EQ(fast.errors, expected.errors) << "seed " << seed;
    EXPECT_EQ(fast.repairs, expected.repairs) << "seed " << seed;
    if (::testing::Test::HasFailure()) return secondPasses;
    secondPasses += expected.report.find("Making a Second Pass") != std::string::npos;
  }
  return secondPasses;
}

TEST(FastPasses, AgreeWithPlainPassesByteForByte) {
  EXPECT_GT(expectAgreement(seedCount()), 50);  // the generator does reach the second pass
}

// The fallback kernels, which processors without AVX2 and the page run,
// take the same inputs to the same outcomes.
TEST(FastPasses, AgreeWithPlainPassesOnTheGenericKernels) {
  const simd::Kernels* chosen = &simd::kernels();
  simd::chosenKernels.store(&simd::genericKernels());
  int secondPasses = expectAgreement(seedCount() / 3);
  simd::chosenKernels.store(chosen);
  EXPECT_GT(secondPasses, 15);
}

// The check walks the marks of 64-byte blocks, classified 1 KiB at a time:
// each kind of mark at every offset across the first blocks and the first
// kilobyte's end, in a run of text with blanks that goes on past it, on
// both kernels, read as bytes and as UTF-8.
TEST(FastPasses, AgreeWithPlainPassesForMarksAtEveryOffsetOfTheBlocks) {
  const Passes plain{reference::firstPass, reference::secondPass, reference::firstPass};
  const char* const kMarks[] = {"\xC3\xB6", "&eacute;", "\r\n",          "\n", "<b>",
                                "</it>",    "& ",       "<anchor id=x>", "?"};
  auto filler = [](std::size_t size) {
    std::string text;
    while (text.size() < size) text += "ab cd  ef ";
    return text.substr(0, size);
  };
  const simd::Kernels* chosen = &simd::kernels();
  for (const simd::Kernels* kernels : {chosen, &simd::genericKernels()}) {
    simd::chosenKernels.store(kernels);
    for (SourceEncoding encoding : {SourceEncoding::kNone, SourceEncoding::kUtf8}) {
      RunOptions options;
      if (encoding != SourceEncoding::kNone) options.named.add(encoding);
      settleEncoding(options);
      for (const char* mark : kMarks) {
        for (std::size_t offset = 0; offset <= 1100; ++offset) {
          std::string input = "<h1>T</h1>\r\n\xC3\xB6\r\n<para>" + filler(offset) + mark + filler(300) +
                              "\xC3\xB6 " + filler(900) + "</para>\r\nfree \xC3\xB6 text\r\n";
          Outcome fast = runWith(options, input, kPasses);
          Outcome expected = runWith(options, input, plain);
          ASSERT_EQ(fast.report, expected.report) << kernels->name << ", mark " << mark << " at " << offset
                                                  << (encoding == SourceEncoding::kUtf8 ? ", UTF-8" : "");
        }
      }
    }
  }
  simd::chosenKernels.store(chosen);
}

// Read as UTF-8, the check's walk passes characters of two bytes with an
// entity in runs of the source as it stands, and stops at any other
// character above ASCII: each such character, a mark after a letter or
// after a pair, and a tag with a pair in it, at every third offset of
// 2,400 bytes of text that repeats two characters, on both kernels.
TEST(FastPasses, AgreeWithPlainPassesOnUtf8PassedInRuns) {
  const Passes plain{reference::firstPass, reference::secondPass, reference::firstPass};
  const char* const kOdd[] = {
      "e\xCC\x81",    "\xC3\xB6\xCC\x88", "\xE2\x82\xAC",  "\xC2\x80",        "\xC3",
      "\xC3\xB6\x80", "&#246;",           "<n\xC3\xB6te>", "<p id=\xC3\xB6>", "\xEF\xBB\xBF"};
  auto text = [](std::size_t size) {
    std::string words;
    while (words.size() < size) words += "w\xC3\xB6rd \xC3\xA9t\xC3\xA9 \xC3\xB6\xC3\xB6 ab, ";
    return words.substr(0, size);  // may cut a character: an ill-formed one more
  };
  const simd::Kernels* chosen = &simd::kernels();
  for (const simd::Kernels* kernels : {chosen, &simd::genericKernels()}) {
    simd::chosenKernels.store(kernels);
    RunOptions options;
    options.named.add(SourceEncoding::kUtf8);
    settleEncoding(options);
    for (const char* odd : kOdd) {
      for (std::size_t offset = 0; offset <= 2400; offset += 3) {
        std::string input = "<h1>T</h1>\r\n<para>" + text(offset) + odd + text(2500) + "</para>\r\n" +
                            text(300) + odd + "\r\n";
        Outcome fast = runWith(options, input, kPasses);
        Outcome expected = runWith(options, input, plain);
        ASSERT_EQ(fast.report, expected.report) << kernels->name << ", " << odd << " at " << offset;
        ASSERT_EQ(fast.errors, expected.errors) << kernels->name << ", " << odd << " at " << offset;
      }
    }
  }
  simd::chosenKernels.store(chosen);
}

}  // namespace
}  // namespace icaddlint

namespace icaddlint {
namespace {

// More interlaced end tags than the first pass keeps: the second pass reads
// the source again, and says the same.
TEST(FastPasses, ManyInterlacedTagsAreFoundByReadingAgain) {
  std::string input = "<h1>x</h1><para>y</para>\r\n";
  for (std::size_t i = 0; i < InterlaceLog::kCapacity / 2 + 10; ++i) input += "<b><it>x</b></it>\r\n";
  RunOptions options;
  Outcome fast = runWith(options, input, kPasses);
  Outcome expected =
      runWith(options, input, {reference::firstPass, reference::secondPass, reference::firstPass});
  std::string total = "Total Tag Pattern Errors Located: " + std::to_string(InterlaceLog::kCapacity + 20);
  EXPECT_NE(fast.report.find(total), std::string::npos);
  ASSERT_EQ(fast.report, expected.report);
}

}  // namespace
}  // namespace icaddlint

namespace icaddlint {
namespace {

// A source that can be read only by itself: its fix run learns which start
// tags their end tags close before the fix pass, not alongside it.
class SingleReaderSource : public InputSource {
 public:
  explicit SingleReaderSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    return bytes_.read(buffer, capacity);
  }
  bool rewind() override { return bytes_.rewind(); }

 private:
  MemoryInputSource bytes_;
};

Outcome fixRun(const RunOptions& options, InputSource& source) {
  StringOutputStream report;
  StringOutputStream target;
  RepairSummary repairs;
  int64_t errors = runClassic(options.settings, source, report, &target, kPasses, nullptr, &repairs);
  return {errors, report.contents(), target.contents(), describe(repairs)};
}

// Sources of a megabyte and more are marked on a thread of their own while
// the fix pass reads; the repaired copy and the report are those of marking
// first. Tags open across many lines make the fix pass wait for the
// marking: a quotation around the whole text, closed at its end or never,
// and lists, deeper than the stack.
TEST(FastPasses, LargeFixRunsMarkAlongsideAsBeforeTheFixPass) {
  std::vector<std::string> inputs;
  for (unsigned seed = 1; seed <= 4; ++seed)
    inputs.push_back(InputGenerator(seed * 7919).document(1200000 + seed * 50000));
  std::string lines;
  for (int i = 0; lines.size() < 1100000; ++i)
    lines += "<para>line " + std::to_string(i) + " of the quotation</para>\r\n";
  inputs.push_back("<bq>\r\n" + lines + "</bq>\r\n");
  inputs.push_back("<h1>x</h1><bq>\r\n" + lines);
  std::string deep;
  for (int i = 0; i < 25; ++i) deep += "<list>\r\n";
  while (deep.size() < 1100000) deep += "<litem>item</litem>\r\n<litem>item\r\n";
  for (int i = 0; i < 25; ++i) deep += "</list>\r\n";
  inputs.push_back(deep);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    for (bool paragraphs : {false, true}) {
      RunOptions options;
      options.fixMode = true;
      options.settings.insertParagraphs = paragraphs;
      options.settings.softReturns = k == 0;
      MemoryInputSource alongside(inputs[k]);
      SingleReaderSource before(inputs[k]);
      Outcome fast = fixRun(options, alongside);
      Outcome expected = fixRun(options, before);
      ASSERT_EQ(fast.target, expected.target) << "input " << k;
      ASSERT_EQ(fast.report, expected.report) << "input " << k;
      ASSERT_EQ(fast.errors, expected.errors) << "input " << k;
      ASSERT_EQ(fast.repairs, expected.repairs) << "input " << k;
    }
  }
}

}  // namespace
}  // namespace icaddlint
