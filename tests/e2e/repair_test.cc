#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const std::string kHeading = "<h1>Chapter 2</h1>\n";
// Repairs clean: the fix report counts the unknown tag, which the repaired
// copy no longer has.
const std::string kRepairsClean = kHeading + "<para>" + std::string(100, 'a') + "<foo></para>\n";
// Keeps an error the fix cannot mend: an unknown tag is dropped, but the
// text has no heading at all.
const std::string kStaysFaulty = "<para>" + std::string(100, 'a') + "</para>\n";
const std::string kStartedTwice = kHeading + "<para>" + std::string(100, 'a') + "<para>b</para>\n";
// Large enough for the fix run to count the source's findings on a thread
// of its own beside the run.
std::string largeStartedTwice() {
  std::string text = kHeading;
  while (text.size() < (std::size_t{3} << 19)) text += "<para>" + std::string(100, 'a') + "</para>\n";
  return text + "<para>" + std::string(100, 'a') + "<para>b</para>\n";
}

// The exit status of a fix run says what the user now has; --no-verify
// keeps the old meaning, what the fix report counts.
TEST(CheckedRepair, TheStatusIsTheRepairedCopys) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    int status;
    std::string note;  // on standard error, "" for none
  };
  const Case cases[] = {
      {kRepairsClean,
       {"in.txt", "out.txt", "rep.txt", "/f"},
       0,
       "icaddlint: repaired copy: 0 errors remain (the source had 1)\n"},
      {kRepairsClean,
       {"--fix", "-o", "out.txt", "in.txt", "--report=rep.txt"},
       0,
       "icaddlint: in.txt: repaired copy: 0 errors remain (the source had 1)\n"},
      {kRepairsClean, {"--fix", "--no-verify", "-o", "out.txt", "in.txt", "--report=rep.txt"}, 1, ""},
      {kStaysFaulty,
       {"in.txt", "out.txt", "rep.txt", "/f"},
       1,
       "icaddlint: repaired copy: 1 errors remain (the source had 1)\n"},
      // The fix report lists repairs, not the tag faults: what the source
      // had is what its check finds.
      {kStartedTwice,
       {"--fix", "-q", "-o", "out.txt", "in.txt"},
       0,
       "icaddlint: in.txt: repaired copy: 0 errors remain (the source had 1)\n"},
      {kStartedTwice,
       {"in.txt", "out.txt", "rep.txt", "/f"},
       0,
       "icaddlint: repaired copy: 0 errors remain (the source had 1)\n"},
      {kStartedTwice,
       {"--fix", "-q", "--disable=tag-started-twice", "-o", "out.txt", "in.txt"},
       0,
       "icaddlint: in.txt: repaired copy: 0 errors remain (the source had 0)\n"},
      {largeStartedTwice(),
       {"--fix", "-q", "-o", "out.txt", "in.txt"},
       0,
       "icaddlint: in.txt: repaired copy: 0 errors remain (the source had 1)\n"},
      {largeStartedTwice(),
       {"--fix", "-q", "--disable=tag-started-twice", "-o", "out.txt", "in.txt"},
       0,
       "icaddlint: in.txt: repaired copy: 0 errors remain (the source had 0)\n"},
      {largeStartedTwice(),
       {"in.txt", "out.txt", "rep.txt", "/f"},
       0,
       "icaddlint: repaired copy: 0 errors remain (the source had 1)\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("in.txt", c.source);
    ToolResult result = box.run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0] << result.err;
    EXPECT_EQ(result.err, c.note) << c.args[0];
  }
}

// Text the fix would lose is named with its place; --strict keeps the old
// target and says so.
TEST(CheckedRepair, StrictKeepsTheOldTargetWhenTextIsLost) {
  Sandbox box;
  box.write("in.txt", kHeading + "<para>x < y and more</para>\n");
  box.write("out.txt", "old target\n");
  ToolResult loose = box.run({"--fix", "--repair=classic", "-o", "loose.txt", "in.txt", "--report=r1.txt"});
  EXPECT_NE(
      loose.err.find("in.txt: the repaired copy lacks text of the source from line 2, which the fix run "
                     "took for a tag"),
      std::string::npos)
      << loose.err;
  EXPECT_NE(loose.status, 2);
  ToolResult strict =
      box.run({"--fix", "--repair=classic", "--strict", "-o", "out.txt", "in.txt", "--report=r2.txt"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.err.find("in.txt: the repaired copy lacks text of the source from line 2, column 9"),
            std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
  EXPECT_EQ(box.read("out.txt"), "old target\n");
  // The place is where the lost text begins, also where the fix run gives up
  // on a "<" that is not closed within 65 characters, or drops what goes
  // past the attributes' limit, and reads on from there.
  struct Case {
    std::string line2;
    const char* place;
  };
  const Case cases[] = {
      {"<para>Here a <" + std::string(70, 'x') + "\nwords> more.</para>\n", "line 2, column 14"},
      {"<para>Here a <b " + std::string(69, 'y') + "zz and then> more.</para>\n", "line 2, column 87"},
  };
  for (const Case& c : cases) {
    box.write("in.txt", kHeading + c.line2);
    ToolResult lost = box.run({"--fix", "--repair=classic", "--strict", "-q", "-o", "out.txt", "in.txt"});
    EXPECT_EQ(lost.status, 2) << c.line2;
    EXPECT_NE(lost.err.find(std::string("the repaired copy lacks text of the source from ") + c.place),
              std::string::npos)
        << c.line2 << lost.err;
  }
}

// A paragraph whose text runs over several lines keeps its tags.
TEST(CheckedRepair, TagValidParagraphsOverSeveralLinesKeepTheirTags) {
  Sandbox box;
  std::string line(100, 'x');
  std::string source =
      kHeading + "<para>\nThe text of the first paragraph\nruns over two lines " + line + "\n</para>\n";
  box.write("in.txt", source);
  ToolResult result = box.run({"in.txt", "out.txt", "rep.txt", "/f"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(box.read("out.txt"), dos(source));
}

// --diff writes the change as a unified diff, which patch applies to the
// source to give the target a fix run writes, byte for byte; a name with a
// blank is followed by a tab, so patch reads it whole.
TEST(CheckedRepair, DiffAppliesToTheTarget) {
  for (const std::string name : {"in.txt", "sp ace.txt"}) {
    Sandbox box;
    std::string source = kHeading + "<para class=x>a<para>b\r\n<list>\r\n<litem>one\r\n</list>\r\n";
    box.write(name, source);
    ToolResult fixed = box.run({"--fix", "-o", "fixed.txt", "--report=r.txt", name});
    ASSERT_NE(fixed.status, 2) << fixed.err;
    ToolResult diff = box.run({"--fix", "--diff", name});
    ASSERT_NE(diff.status, 2) << diff.err;
    EXPECT_EQ(diff.out.rfind("--- a/" + name + "\t\n+++ b/" + name + "\t\n@@ ", 0), 0u) << diff.out;
    box.write("change.diff", diff.out);
    ToolResult patched = box.runProgram("/usr/bin/patch", {"patch", "-p1", "-s", "-i", "change.diff"});
    if (patched.status == -1) GTEST_SKIP() << "patch is not installed";
    EXPECT_EQ(patched.status, 0) << patched.out << patched.err;
    EXPECT_EQ(box.read(name), box.read("fixed.txt")) << name;
    EXPECT_FALSE(box.exists(name + ".orig")) << name;
    // Nothing to change, nothing written.
    box.write("clean.txt", box.read("fixed.txt"));
    EXPECT_EQ(box.run({"--fix", "--diff", "clean.txt"}).out, "");
  }
}

// A copy large enough to be checked as it is written gives the count a
// check of the target gives.
TEST(CheckedRepair, ALargeCopyIsCheckedAsItIsWritten) {
  std::string source = kHeading;
  while (source.size() < (std::size_t{3} << 19)) {
    source += "<para>" + std::string(120, 'w') + " <foo> &amp; \x82 </b>\n<para>more " +
              std::string(90, 'v') + "</para>\n";
  }
  Sandbox box;
  box.write("big.txt", source);
  // The classic fix, and the modern one by the fewest edits.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"big.txt", "fixed.txt", "rep.txt", "/f"},
        std::vector<std::string>{"--fix", "-q", "-o", "fixed.txt", "big.txt"}}) {
    ToolResult fix = box.run(args);
    ToolResult check = box.run({"fixed.txt", "check.txt"});
    std::string report = box.read("check.txt");
    const std::string mark = "TOTAL ERRORS DETECTED = ";
    std::size_t at = report.rfind(mark);
    ASSERT_NE(at, std::string::npos);
    std::string total = report.substr(at + mark.size());
    total = total.substr(0, total.find('\r'));
    EXPECT_NE(fix.err.find("repaired copy: " + total + " errors remain"), std::string::npos)
        << fix.err << total;
    EXPECT_EQ(fix.status, check.status);
  }
}

// A source of a megabyte and more is marked, cleaned up and written by
// threads of their own; its repaired copy is what the one thread makes of
// the small file it repeats, the clean-up's work and the line-end closing
// of paragraphs over several lines included.
TEST(CheckedRepair, ALargeSourceIsRepairedAsItsPiecesAre) {
  const std::string piece = kHeading + "<para>\nThe text of a paragraph\nruns over two lines.\n</para>\n" +
                            "<bq>\n<para>one <b>two</it> three</b>\n<para>  </para><para></para>\n</bq>\n" +
                            "<list>\n<litem>one\n<litem>two</litem>\n</list>\n<foo>&amp; \x82\n";
  Sandbox box;
  box.write("piece.txt", piece);
  std::string source;
  while (source.size() < (std::size_t{3} << 19)) source += piece;
  box.write("big.txt", source);
  for (const std::vector<std::string>& options : {std::vector<std::string>{"/f"}, {"/f", "/p"}}) {
    std::vector<std::string> small{"piece.txt", "fixed-piece.txt", "rep-piece.txt"};
    std::vector<std::string> large{"big.txt", "fixed-big.txt", "rep-big.txt"};
    small.insert(small.end(), options.begin(), options.end());
    large.insert(large.end(), options.begin(), options.end());
    box.run(small);
    ToolResult fix = box.run(large);
    std::string fixedPiece = box.read("fixed-piece.txt");
    ASSERT_NE(fixedPiece, dos(piece));
    std::string expected;
    for (std::size_t at = 0; at < source.size(); at += piece.size()) expected += fixedPiece;
    // Compared whole: a report of the difference of two such texts takes long.
    EXPECT_TRUE(box.read("fixed-big.txt") == expected) << options.back();
    EXPECT_EQ(fix.status, 1) << fix.err;
  }
}

}  // namespace
}  // namespace icaddlint::testing
