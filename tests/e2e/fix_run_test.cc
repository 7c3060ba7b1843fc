/*
 * Runs the tool's classic /f fix on small sources and compares the repaired target and the report
 * with exact expected text. Cases in tables go through runFix, which writes the source into a
 * Sandbox and builds the command line; expectUntouchedDirectory then checks what the run left
 * behind. Target tests compare the whole output file, while report tests cut the report into
 * sections at its headings and compare each section whole, so a surplus line fails as well as a
 * missing one. Expected text is written with "\n" and passed through dos just before the
 * comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const char* const kPatternsHeading = "\n\n--------------- Patterns of Tag Usage ---------------";
const char* const kCensusHeading = "\n\n---------------      Tag Census       ---------------";
// A common prefix of the two headings above, so a search for it stops at whichever heading comes
// next. It also matches the start of the heading a section begins with, which section has to step
// over.
const char* const kAnyHeading = "\n\n---------------";
const char* const kGrandTotal = "\n\n **** TOTAL ERRORS DETECTED = ";
// Expected after the pattern total when that total is not zero; the clean case, with 0 errors,
// ends at the total itself.
const char* const kHint = "\n\nTag Pattern Errors can be repaired by the /f fix option";

// A fix run of source in a fresh directory. The empty rule file makes the
// clean-up leave the target exactly as the fixer wrote it.
ToolResult runFix(const Sandbox& box, const std::string& source, const std::vector<std::string>& options,
                  bool reportFile = false) {
  box.write("cleancr.rul", "");
  box.write("in.txt", source);
  std::vector<std::string> args{"in.txt", "out.txt"};
  if (reportFile) args.push_back("rep.txt");
  // The file names come first, in the order source, target, report. Without the third name the
  // report is read from standard output.
  args.push_back("/f");
  args.insert(args.end(), options.begin(), options.end());
  return box.run(args);
}

// The source is left alone and no scratch file survives the run.
void expectUntouchedDirectory(const Sandbox& box, const std::string& source, bool reportFile = false) {
  EXPECT_EQ(box.read("in.txt"), source);
  std::vector<std::string> expected{"cleancr.rul", "in.txt", "out.txt"};
  if (reportFile) expected.push_back("rep.txt");
  // The comparison depends on order, so the expected names are kept alphabetical; rep.txt sorts
  // last and can simply be appended.
  EXPECT_EQ(box.files(), expected);
}

// The report from heading up to the next occurrence of end after it.
std::string section(const std::string& report, const std::string& heading, const std::string& end) {
  std::size_t from = report.find(dos(heading));
  // A missing heading gives a text that names it, so the caller's comparison fails with a readable
  // message rather than with an exception from substr.
  if (from == std::string::npos) return "(no heading " + heading + ")";
  // The search starts behind the heading: with kAnyHeading as end, a search from the heading's own
  // start would match there and give an empty section. If end does not occur, the section runs to
  // the end of the report.
  std::size_t to = report.find(dos(end), from + dos(heading).size());
  return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Both title lines and the first heading, with the version the tool names.
std::string expectedOpening(const std::string& report) {
  const std::string lead = dos("\n\nicaddlint ");
  std::size_t end = report.find(" -- ", lead.size());
  // rfind with position 0 tests for a prefix. The text returned on failure does not start like a
  // report, so the caller's own prefix check fails too.
  if (report.rfind(lead, 0) != 0 || end == std::string::npos) return "(title lines)";
  std::string version = report.substr(lead.size(), end - lead.size());
  // The version is taken from the first title line, so a new version needs no change here, but the
  // second title line must repeat it. Ending with the heading proves that nothing stands between
  // the titles and the first section.
  return dos("\n\nicaddlint " + version + " -- ICADD/Texas tag checker\nicaddlint " + version +
             " -- ICADD/Texas tag fixer" + kPatternsHeading);
}

struct TargetCase {
  const char* name;
  std::string source;
  std::vector<std::string> options;
  std::string target;  // with "\n" for each line feed the fixer writes
};

void expectTargets(const std::vector<TargetCase>& cases) {
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    ToolResult result = runFix(box, c.source, c.options);
    // Many of these fragments lack a heading or a paragraph, which the report counts as errors, so
    // 0 and 1 are both accepted. A usage error gives 2 and fails.
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
    EXPECT_EQ(box.read("out.txt"), dos(c.target));
    expectUntouchedDirectory(box, c.source);
  }
}

// Most cases pass /c, which keeps line ends from closing tags, so that structure is tested alone.
// In "notmatching stack" the </b> that was read stays in place although <lit> was expected, and
// the end of the file adds </it></b></lit>, which leaves two </b> in the target.
TEST(FixRun, RepairsTagStructure) {
  const std::vector<std::string> soft{"/c"};
  expectTargets({
      {"attributes stripped", "<para class=x>Text</para>", soft, "<para>Text</para>"},
      {"attributes kept with /a", "<para class=x>Text</para>", {"/c", "/a"}, "<para class=x>Text</para>"},
      {"unpaired tag as read", "<anchor id=1>x</anchor>", soft, "<anchor id=1>x</anchor>"},
      {"unknown tags dropped", "<foo>bar</foo>", soft, "bar"},
      {"repeated start", "<para>One<para>Two", soft, "<para>One</para><para>Two</para>"},
      {"missing container", "<litem>One</litem>", soft, "<list><litem>One</litem></list>"},
      {"container inside a paragraph", "<para>Text<litem>One", soft,
       "<para>Text<list><litem>One</litem></para></list>"},
      {"zone taken over", "<para>Text<h1>Head</h1>", soft, "<para>Text</para><h1>Head</h1>"},
      {"end tag never started", "</b>x", soft, "x"},
      {"interlaced end", "<b>bold<it>both</b>", soft, "<b>bold<it>both</it></b>"},
      {"bare end tag", "<b>x</>", soft, "<b>x</b>"},
      {"upper-case start, table end", "<PARA>x", soft, "<PARA>x</para>"},
      {"five stack entries closed, then table order", "<para><b><it><lit><other><term>", soft,
       "<para><b><it><lit><other><term></other></lit></it></b></para></term>"},
      {"notmatching stack", "<b>1<it>2<lit>3</b>", soft, "<b>1<it>2<lit>3</b></it></b></lit>"},
      {"blank after <", "a < b and c > d", soft, "a  d"},
      {"CR LF, lone CR and Ctrl-Z", "<para>One</para>\r\nTw\ro\x1a", soft, "<para>One</para>\nTwo"},
      {"item without its list as the only entry", "<litem>One</list>", soft,
       "<list><litem>One</litem></list>"},
  });
}

// A line end closes an open paragraph or item unless /c is given, and /p starts the next untagged
// line with <para>, or with <litem> inside a list. That continuation needs a list from the source:
// after "<litem>One", where the fixer supplied the <list> itself, "Two" stays untagged. A <list>
// alone on its line is closed at once until some item has stood directly behind its list.
TEST(FixRun, ClosesLineEndsAndInsertsParagraphs) {
  const std::vector<std::string> none;
  const std::vector<std::string> paras{"/p"};
  expectTargets({
      {"line end closes", "<para>One\n<para>Two\n", none, "<para>One</para>\n<para>Two</para>\n"},
      {"paragraphs inserted", "One\nTwo\n", paras, "<para>One</para>\n<para>Two</para>\n"},
      {"items continued", "<list><litem>One\nTwo\n</list>\n", paras,
       "<list><litem>One</litem>\n<litem>Two</litem>\n</list>\n"},
      {"items not continued without /p", "<list><litem>One\nTwo\n</list>\n", none,
       "<list><litem>One</litem>\nTwo\n</list>\n"},
      {"heading then paragraph", "<h1>Head\nText\n", paras, "<h1>Head</h1>\n<para>Text</para>\n"},
      {"paragraph after closed tags", "<b>x</b> y\n", paras, "<b>x</b><para> y</para>\n"},
      {"soft returns", "<para>One\nTwo\n", {"/c"}, "<para>One\nTwo\n</para>"},
      {"line starting with a blank", " One\n", paras, "<para> One</para>\n"},
      {"line starting with a tab", "\tOne\n", paras, "\t<para>One</para>\n"},
      {"list alone before any item stood second", "<list>\n<litem>One\n", none,
       "<list></list>\n<list><litem>One</litem>\n</list>"},
      {"list alone after an item stood second", "<list><litem>One\n</list>\n<list>\n<litem>Two\n</list>\n",
       none, "<list><litem>One</litem>\n</list>\n<list>\n<litem>Two</litem>\n</list>\n"},
      {"line feed with empty stack", "<b>x</b>\n\ny\n", none, "<b>x</b>\n\ny\n"},
      {"repaired list, next line untagged", "<litem>One\nTwo\n", paras,
       "<list><litem>One</litem>\nTwo\n</list>"},
  });
}

// Byte 0x8E shows the choice of table: &Auml; under /h, &eacute; under /m, and /m wins when both
// are given. Under /m a CR is a line end of its own, so CR LF gives two. Some literals are split
// because a hex escape takes in every hex digit that follows: "\x01b" would be one escape, not a
// byte and a "b".
TEST(FixRun, TranslatesHighBitCharacters) {
  expectTargets({
      {"PC e acute", "<para>caf\x82</para>", {"/c", "/h"}, "<para>caf&eacute;</para>"},
      {"PC controls and 255 removed, CR dropped",
       "a\x01"
       "b\xff\r\nc",
       {"/h"},
       "ab\nc"},
      {"PC table", "\x8e", {"/h"}, "&Auml;"},
      {"Macintosh table", "\x8e", {"/m"}, "&eacute;"},
      {"Macintosh wins over PC", "\x8e", {"/m", "/h"}, "&eacute;"},
      {"Macintosh lone CR ends the line", "<para>One\rTwo\r", {"/m"}, "<para>One</para>\nTwo\n"},
      {"Macintosh CR LF is two line ends", "a\r\nb", {"/m"}, "a\n\nb"},
      {"Macintosh << starts tags",
       "a\xc5"
       "b>c",
       {"/m"},
       "a<b>c</b>"},
  });
}

struct ReportCase {
  const char* name;
  std::string source;
  std::vector<std::string> options;
  std::string patterns;  // the Patterns of Tag Usage section after its heading
  std::string census;    // the Tag Census section after its heading
  int status;
};

// The census counts tags read and start tags put in by /p, but not those added as repairs. In the
// last case <litem> occurs 3 times, two read and one continued before "Two", while </litem> counts
// once and the <list> supplied for the last item is left out. The 100 letters in the clean case
// make a long line, since a file of short lines is reported as having soft returns.
TEST(FixRun, ReportHasClosingChecksButNoSecondPass) {
  const ReportCase cases[] = {
      {"clean file",
       "<h1>Title</h1>\n<para>" + std::string(100, 'x') + "</para>\n",
       {},
       "\n\nTotal Tag Pattern Errors Located: 0",
       "\nLegal Tag <para> occurs 1 times\nLegal Tag </para> occurs 1 times"
       "\nLegal Tag <h1> occurs 1 times\nLegal Tag </h1> occurs 1 times",
       0},
      {"notmatching stack",
       "<b>1<it>2<lit>3</b>",
       {"/c"},
       "\n*** Notmatching Stack expecting <lit>, but got <b>"
       "\n*** No Paragraph Tags <para> -- Highly Unlikely"
       "\n    You may need to use the /p option to put in paragraph tags."
       "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely"
       "\n\nTotal Tag Pattern Errors Located: 3" +
           std::string(kHint),
       "\nLegal Tag <it> occurs 1 times\nLegal Tag <b> occurs 1 times"
       "\nLegal Tag </b> occurs 1 times\nLegal Tag <lit> occurs 1 times",
       1},
      {"inserted paragraphs are counted",
       "One\nTwo\n",
       {"/p"},
       "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely"
       "\n\nTotal Tag Pattern Errors Located: 1" +
           std::string(kHint),
       "\nLegal Tag <para> occurs 2 times",
       1},
      {"continued items counted, repairs not",
       "<list><litem>One\nTwo\n</list>\n<litem>x</litem>",
       {"/p"},
       "\n*** No Paragraph Tags <para> -- Highly Unlikely"
       "\n    You may need to use the /p option to put in paragraph tags."
       "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely"
       "\n\nTotal Tag Pattern Errors Located: 2" +
           std::string(kHint),
       "\nLegal Tag <litem> occurs 3 times\nLegal Tag </litem> occurs 1 times"
       "\nLegal Tag <list> occurs 1 times\nLegal Tag </list> occurs 1 times",
       1},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    ToolResult result = runFix(box, c.source, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out.rfind(expectedOpening(result.out), 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("Making a Second Pass"), std::string::npos);
    EXPECT_EQ(section(result.out, kPatternsHeading, kAnyHeading), dos(kPatternsHeading + c.patterns));
    // The census is cut at the grand total because no further heading follows it.
    EXPECT_EQ(section(result.out, kCensusHeading, kGrandTotal), dos(kCensusHeading + c.census));
    EXPECT_NE(result.out.find(dos(kGrandTotal)), std::string::npos);
    expectUntouchedDirectory(box, c.source);
  }
}

TEST(FixRun, ReportGoesToTheThirdName) {
  Sandbox box;
  // The one pattern error is the missing heading. The </para> inserted at the line end adds none,
  // and "Two" stays untagged without /p.
  const std::string source = "<para>One\nTwo";
  ToolResult result = runFix(box, source, {}, true);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  std::string report = box.read("rep.txt");
  EXPECT_EQ(report.rfind(expectedOpening(report), 0), 0u) << report;
  EXPECT_EQ(section(report, kPatternsHeading, kAnyHeading),
            dos(std::string(kPatternsHeading) +
                "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely"
                "\n\nTotal Tag Pattern Errors Located: 1" +
                kHint));
  EXPECT_NE(report.find(dos(kGrandTotal)), std::string::npos);
  EXPECT_EQ(box.read("out.txt"), dos("<para>One</para>\nTwo"));
  expectUntouchedDirectory(box, source, true);
}

}  // namespace
}  // namespace icaddlint::testing
