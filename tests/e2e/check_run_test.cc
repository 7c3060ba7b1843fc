/*
 * Runs the tag checker on small tagged texts and compares exact stretches of its report with
 * expected text. Two tables feed one parameterised test: the first mainly covers nesting and tag
 * scanning, the second how tags are counted. Each run gets its own Sandbox, where the input is
 * written before the tool starts, and the report is then cut at its section headings so that a
 * case can check its patterns and census separately. Expected text is built with plain \n from the
 * constants and small helpers, and goes through dos() only where it is searched for or compared.
 * Two further tests cover writing the report to a named file and how unknown tags raise the grand
 * total.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

// The headings are matched exactly, inner spacing included. Their leading line feeds belong to
// them, so they never show up at the end of the section before.
const char* const kPatternsHeading = "\n\n--------------- Patterns of Tag Usage ---------------";
const char* const kCharacterHeading = "\n\n---------------     Character Usage     ---------------";
const char* const kCensusHeading = "\n\n---------------      Tag Census       ---------------";
const char* const kGrandTotal = "\n\n **** TOTAL ERRORS DETECTED = ";

// Expected only where the first pass found no pattern error; a case such as StartedTwice goes
// straight to the closing checks without it.
const char* const kSecondPass = "\n\n--------------- Making a Second Pass   --------------";
// Each of the two closing checks adds one to the section's total, and this one is printed before
// kNoHeading. An input with neither kind of tag therefore starts from total(2).
const char* const kNoPara =
    "\n*** No Paragraph Tags <para> -- Highly Unlikely"
    "\n    You may need to use the /p option to put in paragraph tags.";
const char* const kNoHeading = "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely";
// Closes the census, after the legal tags, when at least one illegal tag was listed.
const char* const kAdvice =
    "\n\n**** You can get rid of illegal tags by fixing the file"
    "\nusing the /g option. You probably will have to modify IMPROVE.RUL"
    "\nto change some tags and to strip out other tags. See the documentation"
    "\nfor further guidance.";

// The repair hint is left out for zero errors, so total(0) is the count line alone.
std::string total(int errors) {
  std::string line = "\n\nTotal Tag Pattern Errors Located: " + std::to_string(errors);
  if (errors != 0) line += "\n\nTag Pattern Errors can be repaired by the /f fix option";
  return line;
}

std::string legal(const std::string& name, int count) {
  return "\nLegal Tag " + name + " occurs " + std::to_string(count) + " times";
}

// Takes the text with its brackets as the tool collected it, which can differ from the input: "<
// para>" is expected as "<>".
std::string illegal(const std::string& text, int count) {
  return "\n*** Not legal Tag " + text + " occurs " + std::to_string(count) + " times";
}

// The text between the end of heading and the first of the ends that
// follows it; nullopt when the heading is missing.
std::optional<std::string> sectionBody(const std::string& report, const std::string& heading,
                                       const std::vector<std::string>& ends) {
  // The heading is searched for and measured in its dos() form, so that the offset fits the report
  // even if that form has another length.
  std::size_t start = report.find(dos(heading));
  if (start == std::string::npos) return std::nullopt;
  start += dos(heading).size();
  std::size_t stop = std::string::npos;
  // A missing end gives npos, the largest size_t, so std::min ignores it and keeps the nearest end
  // that was found. Searching from start skips ends that lie before the heading.
  for (const std::string& end : ends) stop = std::min(stop, report.find(dos(end), start));
  // With no end found the body runs to the end of the report, so extra trailing output makes a
  // comparison fail instead of being dropped.
  return report.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

// The character usage section may or may not be there; the patterns end at
// whichever heading comes first.
std::optional<std::string> patterns(const std::string& report) {
  return sectionBody(report, kPatternsHeading, {kCharacterHeading, kCensusHeading});
}

std::optional<std::string> census(const std::string& report) {
  return sectionBody(report, kCensusHeading, {kGrandTotal});
}

// Returns -1 when the line is missing, which no real count can equal. std::stoi stops at the first
// character after the digits, and throws if no number follows.
int grandTotal(const std::string& report) {
  std::size_t at = report.find(dos(kGrandTotal));
  return at == std::string::npos ? -1 : std::stoi(report.substr(at + dos(kGrandTotal).size()));
}

// One input with the sections expected for it. A census of nullopt means the census is not
// checked, while an empty string demands a census heading with nothing after it, as in NoTags.
struct CheckCase {
  std::string name;
  std::string input;
  std::string patterns;               // after the heading, up to the next section
  std::optional<std::string> census;  // after the heading, up to the grand total
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Positions count from 1 and name the character that completes the tag: in "<para>a<para>" the
// tags end at 6 and 13. Attributes change this, as the blank after the name is recorded and the
// rest is skipped. In LongAttributePart the heading takes 10 characters and "<para " 6, then
// "aaaa>" 5, "x" 1, "</para>" 7 and "</b>" 4, giving 33. Legal tags are listed in a fixed order,
// not as met, so <para> precedes <h1> in ErrorFree. A bare end tag is counted under the tag it
// closes.
std::vector<CheckCase> structureCases() {
  // For OverlongTag: a tag may hold 65 characters, so "<" and 64 letters are echoed before it is
  // given up. SixtyFiveCharactersCompleteATag sits on the other side of that limit, with "<", 63
  // letters and ">".
  const std::string a64(64, 'a');
  return {
      {"StartedTwice", "<para>a<para>b</para>",
       "\n*** Tag <para> started at position 6 (line 1) and at position 13 (line 1)" +
           std::string(kNoHeading) + total(2),
       legal("<para>", 2) + legal("</para>", 1)},
      {"OutsideItsContainer", "<litem>a</litem>",
       "\n*** Tag <litem> must be inside of tag <list> at position 7( line 1)" + std::string(kNoPara) +
           kNoHeading + total(3),
       legal("<litem>", 1) + legal("</litem>", 1)},
      // The paragraph stays open after the heading takes its zone, so its
      // end tag is no fault.
      {"ZoneTakenOver", "<para>x<h1>y</h1></para>",
       "\n*** Tag <h1> inside of tag <para> at position 11 (line 1)" + total(1), std::nullopt},
      {"EndedWithoutStart", "</b>x",
       "\n*** Tag <b> not started, yet ends at position 4 (line 1)" + std::string(kNoPara) + kNoHeading +
           total(3),
       legal("</b>", 1)},
      {"ItemOnTopAndNeverFinished", "<list><litem>a</list>",
       "\n***Need to end tag <litem> before you end tag <list> in position 21 (line 1)"
       "\n*** Tag <litem> Started at position 13 (line 1) but never finished" +
           std::string(kNoPara) + kNoHeading + total(4),
       legal("<litem>", 1) + legal("<list>", 1) + legal("</list>", 1)},
      {"UnfinishedInTableOrder", "<b><it>x",
       "\n*** Tag <it> Started at position 7 (line 1) but never finished"
       "\n*** Tag <b> Started at position 3 (line 1) but never finished" +
           std::string(kNoPara) + kNoHeading + total(4),
       std::nullopt},
      {"AttributesRecordTheBlank", "<para class=x>a",
       "\n*** Tag <para> Started at position 6 (line 1) but never finished" + std::string(kNoHeading) +
           total(2),
       legal("<para>", 1)},
      // Second pass; the closing checks still follow it.
      {"Interlaced", "<b><it></b></it>",
       std::string(kSecondPass) + "\n*** Tags <it> and <b> Interlaced at position 11 (lines 1)" +
           "\n*** Tags <b> and <it> Interlaced at position 16 (lines 1)" + kNoPara + kNoHeading + total(4),
       std::nullopt},
      {"ErrorFree", "<h1>Title</h1>\n<para>A <b>bold</b> word<anchor>.</>\n",
       std::string(kSecondPass) + total(0),
       legal("<para>", 1) + legal("</para>", 1) + legal("<b>", 1) + legal("</b>", 1) + legal("<h1>", 1) +
           legal("</h1>", 1) + legal("<anchor>", 1)},
      {"HeadingEndTagsOnly", "<para>x</para></h2>",
       "\n*** Tag <h2> not started, yet ends at position 19 (line 1)" + std::string(kNoHeading) + total(2),
       std::nullopt},
      {"FourthLevelHeadingsOnly", "<para>x</para><h4>T</h4>", std::string(kSecondPass) + total(0),
       std::nullopt},
      // "</ b>" collects as "</>".
      {"BareEndTags", "<it>x</><b>y</ b>", std::string(kSecondPass) + kNoPara + kNoHeading + total(2),
       legal("<it>", 1) + legal("</it>", 1) + legal("<b>", 1) + legal("</b>", 1)},
      {"BareEndTagClosesTheInnermost", "<list><litem>a</></list>",
       std::string(kSecondPass) + kNoPara + kNoHeading + total(2),
       legal("<litem>", 1) + legal("</litem>", 1) + legal("<list>", 1) + legal("</list>", 1)},
      {"BareEndTagOnEmptyStack", "x</>",
       "\n*** Tag <para> not started, yet ends at position 4 (line 1)" + std::string(kNoPara) + kNoHeading +
           total(3),
       legal("</para>", 1)},
      // The skipped attribute characters, line feed included, are not counted.
      {"LineFeedInsideAttributes", "<h1>T</h1>\n<para class=\"a\nb\">x</para>\n</b>",
       "\n*** Tag <b> not started, yet ends at position 30 (line 3)" + total(1),
       legal("<para>", 1) + legal("</para>", 1) + legal("</b>", 1) + legal("<h1>", 1) + legal("</h1>", 1)},
      // The 71st attribute character is lost; "aaaa>" is then text.
      {"LongAttributePart", "<h1>T</h1><para " + std::string(75, 'a') + ">x</para></b>",
       "\n*** Tag <b> not started, yet ends at position 33 (line 1)" + total(1),
       legal("<para>", 1) + legal("</para>", 1) + legal("</b>", 1) + legal("<h1>", 1) + legal("</h1>", 1)},
      // Not an error of the pattern: the second pass runs and gives the
      // same tag up without a word.
      {"OverlongTag", "<h1>T</h1><para>A<" + std::string(70, 'a') + ">B</para>",
       "\nUnmatched Command:\n<" + a64 + kSecondPass + total(0),
       legal("<para>", 1) + legal("</para>", 1) + legal("<h1>", 1) + legal("</h1>", 1)},
      {"SixtyFiveCharactersCompleteATag", "<" + std::string(63, 'b') + ">",
       std::string(kSecondPass) + kNoPara + kNoHeading + total(2),
       illegal("<" + std::string(63, 'b') + ">", 1) + kAdvice},
      {"RestartAndBlankAfterTheBracket", "<pa<para>x</para>< para><h1>T</h1>",
       std::string(kSecondPass) + total(0),
       illegal("<>", 1) + legal("<para>", 1) + legal("</para>", 1) + legal("<h1>", 1) + legal("</h1>", 1) +
           kAdvice},
  };
}

// Unknown texts come before the legal tags, in the order first met, and keep their case: <Zz> and
// <zz> are two entries. Legal tags are counted without regard to case or attributes, so <para
// class=x>, <PARA> and <Para id=1> make three. Unknown texts do not add to the pattern total; in
// the first case the 1 comes from the missing heading.
std::vector<CheckCase> censusCases() {
  // The 2 stands for the missing paragraph and the missing heading, so this suits only inputs that
  // have neither and no other pattern error.
  const std::string nothingButClosing = std::string(kSecondPass) + kNoPara + kNoHeading + total(2);
  return {
      {"UnknownTextsFirstInFirstMetOrder", "<para>a<zz>b<yy></para><zz>",
       std::string(kSecondPass) + kNoHeading + total(1),
       illegal("<zz>", 2) + illegal("<yy>", 1) + legal("<para>", 1) + legal("</para>", 1) + kAdvice},
      {"SameUnknownTextFiveTimes", "<x1><x1><x1><x1><x1>", nothingButClosing, illegal("<x1>", 5) + kAdvice},
      {"UnknownTextsDifferingInCase", "<Zz><zz><Zz>", nothingButClosing,
       illegal("<Zz>", 2) + illegal("<zz>", 1) + kAdvice},
      {"UnpairedEndTagsListed", "<anchor></anchor></xref>", nothingButClosing,
       legal("<anchor>", 1) + legal("</anchor>", 1) + legal("</xref>", 1)},
      {"AttributesAndCaseCountedTogether", "<para class=x>a</para><PARA>b</Para><Para id=1>c</PARA>",
       std::string(kSecondPass) + kNoHeading + total(1), legal("<para>", 3) + legal("</para>", 3)},
      {"NoTags", "Plain text only.\n", nothingButClosing, ""},
  };
}

class CheckRunTest : public ::testing::TestWithParam<CheckCase> {};

// GoogleTest needs these names to be unique within a suite and made of letters and digits, so a
// new case name may not contain blanks or hyphens.
std::string caseName(const ::testing::TestParamInfo<CheckCase>& param) { return param.param.name; }

TEST_P(CheckRunTest, ReportsPatternsAndCensus) {
  const CheckCase& c = GetParam();
  Sandbox box;
  box.write("in.txt", c.input);
  ToolResult result = box.run({"in.txt"});
  EXPECT_EQ(result.err, "");
  // A missing heading yields nullopt, which equals no string, so it fails here even when the
  // expected text is empty. The whole report is printed on failure, since the cut section may not
  // show why.
  EXPECT_EQ(patterns(result.out), dos(c.patterns)) << result.out;
  if (c.census) {
    EXPECT_EQ(census(result.out), dos(*c.census)) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Structure, CheckRunTest, ::testing::ValuesIn(structureCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Census, CheckRunTest, ::testing::ValuesIn(censusCases()), caseName);

// With a second argument the report goes to that file and standard output stays empty. The status
// is 1 although the section counts two errors, so it is not the error count.
TEST(CheckRun, ReportGoesToTheSecondArgument) {
  Sandbox box;
  box.write("in.txt", "<para>a<para>b</para>");
  ToolResult result = box.run({"in.txt", "report.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  std::string report = box.read("report.txt");
  EXPECT_EQ(patterns(report),
            dos("\n*** Tag <para> started at position 6 (line 1) and at position 13 (line 1)" +
                std::string(kNoHeading) + total(2)))
      << report;
  EXPECT_EQ(census(report), dos(legal("<para>", 2) + legal("</para>", 1))) << report;
}

// Files of one shape, so that only their unknown texts can make the grand
// totals differ: each distinct text is one error, however often it occurs.
TEST(CheckRun, EachDistinctUnknownTextIsOneError) {
  // A fresh Sandbox for each call keeps one run's files away from the next.
  auto totalFor = [](const std::string& input) {
    Sandbox box;
    box.write("in.txt", input);
    return grandTotal(box.run({"in.txt"}).out);
  };
  int once = totalFor("<para>x</para><h1>T</h1><zz><zz><zz><zz><zz>\n");
  // Stops the test if the total is missing (-1) or zero, as the comparisons below are relative to
  // it.
  ASSERT_GE(once, 1);
  // Five unknown tags each time: one distinct text in the first run, two here because <zZ> differs
  // in case, and five in the last, hence once + 1 and once + 4.
  EXPECT_EQ(totalFor("<para>x</para><h1>T</h1><zz><zZ><zz><zz><zz>\n"), once + 1);
  EXPECT_EQ(totalFor("<para>x</para><h1>T</h1><za><zb><zc><zd><ze>\n"), once + 4);
}

}  // namespace
}  // namespace icaddlint::testing
