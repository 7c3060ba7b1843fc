#include "findings/locate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/run_sequence.h"
#include "findings/finding_list.h"

namespace icaddlint {
namespace {

struct Located {
  int64_t offset;
  int64_t line;
  int64_t column;
  int64_t endOffset = -2;  // -2: not checked
  int64_t endColumn = 0;
};

// The findings of a check run of bytes, located in them.
std::vector<Finding> checked(const std::string& bytes, const RunSettings& settings) {
  MemoryInputSource source(bytes);
  FindingList list;
  OccurrenceLog log;
  runSource(settings, source, list, nullptr, &log);
  locateFindings(list.findings(), source, settings);
  return list.takeReport().findings;
}

const Finding& only(const std::vector<Finding>& findings, Rule rule) {
  for (const Finding& finding : findings)
    if (finding.rule == rule) return finding;
  static const Finding none;
  ADD_FAILURE() << ruleInfo(rule).id << " not found";
  return none;
}

void expectAt(const Place& place, Located expected, const std::string& bytes) {
  EXPECT_EQ(place.sourceOffset, expected.offset);
  EXPECT_EQ(place.sourceLine, expected.line);
  EXPECT_EQ(place.sourceColumn, expected.column);
  if (expected.endOffset != -2) {
    EXPECT_EQ(place.sourceEndOffset, expected.endOffset);
    EXPECT_EQ(place.sourceEndColumn, expected.endColumn);
  }
  if (place.sourceOffset >= 0 && place.sourceOffset < static_cast<int64_t>(bytes.size()))
    SCOPED_TRACE(std::string("names ") + bytes[static_cast<std::size_t>(place.sourceOffset)]);
}

// Places name the source's own bytes, lines and columns, even where the
// stream the run reads differs from it.
TEST(Locate, PlacesAreThoseOfTheSource) {
  // Plain bytes, CR LF line ends: "</b>" is located from its "<" through
  // its ">", whose position the run gives.
  std::string dos = "<h1>T</h1>\r\n<para>x</b> y\r\n</para>\r\n";
  expectAt(only(checked(dos, {}), Rule::kTagNotStarted).place, {19, 2, 8, 23, 12}, dos);

  // Under /h each high-bit character becomes an entity of several
  // characters: the place after it is still the source's.
  std::string pc = "<h1>T</h1>\n<para>\x82\x82</b></para>\n";
  RunSettings cp437;
  cp437.encoding = SourceEncoding::kCp437;
  expectAt(only(checked(pc, cp437), Rule::kTagNotStarted).place, {19, 2, 9, 23, 13}, pc);

  // Under /m a carriage return ends a line.
  std::string mac = "<h1>T</h1>\r<para>a\r\xa5</b></para>\r";
  RunSettings macintosh;
  macintosh.encoding = SourceEncoding::kMac;
  expectAt(only(checked(mac, macintosh), Rule::kTagNotStarted).place, {20, 3, 2, 24, 6}, mac);
}

TEST(Locate, EveryOccurrenceIsLocated) {
  std::string bytes = "<h1>T</h1>\n<para>a > b\n<foo> c > d <foo>\xe9</para>\n";
  std::vector<Finding> findings = checked(bytes, {});
  const Finding& stray = only(findings, Rule::kStrayGreaterThan);
  ASSERT_EQ(stray.occurrences.size(), 2u);
  expectAt(stray.occurrences[0], {19, 2, 9, 20, 10}, bytes);
  expectAt(stray.occurrences[1], {31, 3, 9}, bytes);
  const Finding& unknown = only(findings, Rule::kUnknownTag);
  ASSERT_EQ(unknown.occurrences.size(), 2u);
  expectAt(unknown.occurrences[1], {35, 3, 13, 40, 18}, bytes);
  const Finding& high = only(findings, Rule::kHighBitCharacter);
  expectAt(high.place, {40, 3, 18}, bytes);
  EXPECT_EQ(high.occurrencesNotListed, 0);
}

// Past the listing limit occurrences are only counted, and the findings
// stay in the order of their places.
TEST(Locate, OccurrencesPastTheLimitAreCounted) {
  std::string bytes = "<h1>T</h1><para>";
  for (std::size_t i = 0; i < kMaxOccurrences + 5; ++i) bytes += "\xe9<x>";
  bytes += "</para>\n";
  std::vector<Finding> findings = checked(bytes, {});
  const Finding& high = only(findings, Rule::kHighBitCharacter);
  EXPECT_EQ(high.occurrences.size(), kMaxOccurrences);
  EXPECT_EQ(high.occurrencesNotListed, 5);
  for (std::size_t i = 1; i < findings.size(); ++i) {
    if (findings[i].place.wholeFile()) break;
    EXPECT_LE(findings[i - 1].place.sourceOffset, findings[i].place.sourceOffset);
  }
}

}  // namespace
}  // namespace icaddlint

namespace icaddlint {
namespace {

RunSettings decoding(SourceEncoding encoding) {
  RunSettings settings;
  settings.encoding = encoding;
  return settings;
}

std::string asUtf16LittleEndian(const std::string& ascii) {
  std::string text = "\xFF\xFE";
  for (char c : ascii) {
    text += c;
    text += '\0';
  }
  return text;
}

// In a decoded source columns count characters, however many bytes each
// takes, and a dropped byte order mark is located where it stood.
TEST(Locate, ColumnsOfDecodedSourcesCountCharacters) {
  std::string text = "<h1>T</h1>\n<para>\xC3\xA9\xE2\x82\xAC</b></para>\n";
  std::vector<Finding> utf8 = checked(text, decoding(SourceEncoding::kUtf8));
  expectAt(only(utf8, Rule::kTagNotStarted).place, {22, 2, 9, 26, 13}, text);
  expectAt(only(utf8, Rule::kNoEntity).occurrences.at(0), {19, 2, 8, 22, 9}, text);

  std::string wide = asUtf16LittleEndian("<h1>T</h1>\n<para>e\xE9</b></para>\n");
  std::vector<Finding> utf16 = checked(wide, decoding(SourceEncoding::kUtf16));
  expectAt(only(utf16, Rule::kTagNotStarted).place, {40, 2, 9, 48, 13}, wide);

  std::string marked =
      "<h1>T</h1>\n<para>a\xEF\xBB\xBF"
      "b x\xC3\xA9\xE9y</para>\n";
  std::vector<Finding> marks = checked(marked, decoding(SourceEncoding::kUtf8));
  expectAt(only(marks, Rule::kByteOrderMarkInside).occurrences.at(0), {18, 2, 8, 21, 9}, marked);
  expectAt(only(marks, Rule::kInvalidUtf8).place, {26, 2, 13, 27, 14}, marked);
  EXPECT_EQ(only(marks, Rule::kInvalidUtf8).text, "\xE9");
}

// Untranslated sources are located a block at a time, whole lines taken
// at once: the places, their ranges and columns agree with those the
// reader finds character by character, across blocks, at line ends of
// every kind, after tabs and control characters, at the very end and past it.
TEST(Locate, BytesAtATimeAgreeWithTheReader) {
  std::mt19937 random(7);
  const std::string alphabet = "ab<>\r\n\n\x85\t\x01";
  for (int round = 0; round < 300; ++round) {
    std::size_t size = round % 10 == 0 ? random() % 4 : random() % (round % 3 == 0 ? 200000 : 300);
    std::string bytes(size, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    std::vector<Finding> fast;
    for (int k = 0; k < 20; ++k) {
      Finding finding(Rule::kTagNotStarted);
      int64_t position = static_cast<int64_t>(random() % (size + 3));
      finding.place = Place::at(position, 1, random() % 4 == 0 ? position : 0);
      if (k % 5 == 0) finding.occurrences.push_back(Place::at(static_cast<int64_t>(size) + 1, 1));
      fast.push_back(finding);
    }
    std::vector<Finding> slow = fast;
    MemoryInputSource source(bytes);
    locateFindings(fast, source, {});
    locateFindingsByCharacter(slow, source, {});
    for (std::size_t i = 0; i < fast.size(); ++i) {
      std::vector<const Place*> a{&fast[i].place}, b{&slow[i].place};
      for (const Place& place : fast[i].occurrences) a.push_back(&place);
      for (const Place& place : slow[i].occurrences) b.push_back(&place);
      for (std::size_t j = 0; j < a.size(); ++j) {
        SCOPED_TRACE("round " + std::to_string(round) + ", place at " + std::to_string(a[j]->streamIndex()));
        EXPECT_EQ(a[j]->sourceOffset, b[j]->sourceOffset);
        EXPECT_EQ(a[j]->sourceLine, b[j]->sourceLine);
        EXPECT_EQ(a[j]->sourceColumn, b[j]->sourceColumn);
        EXPECT_EQ(a[j]->sourceByteColumn, b[j]->sourceByteColumn);
        EXPECT_EQ(a[j]->sourceDisplayColumn, b[j]->sourceDisplayColumn);
        EXPECT_EQ(a[j]->sourceEndOffset, b[j]->sourceEndOffset);
        EXPECT_EQ(a[j]->sourceEndLine, b[j]->sourceEndLine);
        EXPECT_EQ(a[j]->sourceEndColumn, b[j]->sourceEndColumn);
      }
    }
  }
}

// A place covers what it names: a tag from its "<" through its ">"
// (attributes and line ends inside it included), a character its bytes,
// an ill-formed sequence all of its bytes.
TEST(Locate, PlacesAreRangesOverWhatTheyName) {
  struct Case {
    std::string bytes;
    SourceEncoding encoding;
    Rule rule;
    std::string named;  // the bytes the range covers
    int64_t endLine;
    int64_t endColumn;
  };
  const Case cases[] = {
      {"<h1>T</h1>\n<para>x</b> y</para>\n", SourceEncoding::kNone, Rule::kTagNotStarted, "</b>", 2, 12},
      {"<h1>T</h1>\n<para>x <foo bar=1 baz> y</para>\n", SourceEncoding::kNone, Rule::kUnknownTag,
       "<foo bar=1 baz>", 2, 24},
      {"<h1>T</h1>\n<para>x <foo\nbar=1> y</para>\n", SourceEncoding::kNone, Rule::kUnknownTag,
       "<foo\nbar=1>", 3, 7},
      {"<h1>T</h1>\n<para>a <para id=2>b</para>\n", SourceEncoding::kNone, Rule::kTagStartedTwice,
       "<para id=2>", 2, 20},
      {"<h1>T</h1>\n<list>\n", SourceEncoding::kNone, Rule::kTagNeverFinished, "<list>", 2, 7},
      {"<h1>T</h1>\n<para>a > b</para>\n", SourceEncoding::kNone, Rule::kStrayGreaterThan, ">", 2, 10},
      {"<h1>T</h1>\n<para>caf\xE9</para>\n", SourceEncoding::kNone, Rule::kHighBitCharacter, "\xE9", 2, 11},
      {"<h1>T</h1>\n<para>5 \xE2\x82\xAC</para>\n", SourceEncoding::kUtf8, Rule::kNoEntity, "\xE2\x82\xAC", 2,
       10},
      {"<h1>T</h1>\n<para>5 \xE2\x82x</para>\n", SourceEncoding::kUtf8, Rule::kInvalidUtf8, "\xE2\x82", 2,
       10},
      {"<h1>T</h1>\n<para>\xC3\xA9 </b></para>\n", SourceEncoding::kUtf8, Rule::kTagNotStarted, "</b>", 2,
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<Finding> findings = checked(c.bytes, decoding(c.encoding));
    const Finding& found = only(findings, c.rule);
    const Place& place = found.occurrences.empty() ? found.place : found.occurrences.front();
    ASSERT_GE(place.sourceOffset, 0);
    ASSERT_GE(place.sourceEndOffset, place.sourceOffset);
    EXPECT_EQ(c.bytes.substr(static_cast<std::size_t>(place.sourceOffset),
                             static_cast<std::size_t>(place.sourceEndOffset - place.sourceOffset)),
              c.named);
    EXPECT_EQ(place.sourceEndLine, c.endLine);
    EXPECT_EQ(place.sourceEndColumn, c.endColumn);
  }
}

// Columns of the same place in characters, bytes and screen columns: tab
// stops every 8, East Asian wide characters and emoji 2, combining marks 0.
TEST(Locate, ColumnsInCharactersBytesAndDisplay) {
  struct Case {
    std::string before;  // what stands on the line before a stray ">"
    SourceEncoding encoding;
    int64_t column, byteColumn, displayColumn;
  };
  const Case cases[] = {
      {"ab ", SourceEncoding::kNone, 4, 4, 4},
      {"\t", SourceEncoding::kNone, 2, 2, 9},
      {"abc\t\t", SourceEncoding::kNone, 6, 6, 17},
      {"1234567\t", SourceEncoding::kNone, 9, 9, 9},
      {"caf\xE9 ", SourceEncoding::kNone, 6, 6, 6},
      {"caf\xC3\xA9 \xE2\x80\x94 ", SourceEncoding::kUtf8, 8, 11, 8},
      {"\xE6\xBC\xA2\xE5\xAD\x97 ", SourceEncoding::kUtf8, 4, 8, 6},
      {"\xF0\x9F\x98\x80 ", SourceEncoding::kUtf8, 3, 6, 4},
      {"\t\xC3\xBC\t", SourceEncoding::kUtf8, 4, 5, 17},
      {"e\xCC\x81x ", SourceEncoding::kUtf8, 5, 6, 4},
      {"\xE9\t", SourceEncoding::kWindows1252, 3, 3, 9},
      // A control character shows as ^[, read as bytes or dropped by a decoder.
      {"a\x1b ", SourceEncoding::kNone, 4, 4, 5},
      {"a\x1b ", SourceEncoding::kUtf8, 4, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    std::string bytes = "<h1>T</h1>\n<para>x</para>\n" + c.before + "> y\n";
    std::vector<Finding> findings = checked(bytes, decoding(c.encoding));
    const Finding& stray = only(findings, Rule::kStrayGreaterThan);
    ASSERT_FALSE(stray.occurrences.empty());
    const Place& place = stray.occurrences.front();
    EXPECT_EQ(place.sourceLine, 3);
    EXPECT_EQ(place.sourceColumn, c.column);
    EXPECT_EQ(place.sourceByteColumn, c.byteColumn);
    EXPECT_EQ(place.sourceDisplayColumn, c.displayColumn);
  }
}

}  // namespace
}  // namespace icaddlint
