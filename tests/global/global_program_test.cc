// Runs the built global program in a fresh directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::global {
namespace {

using testing::dos;
using testing::Sandbox;
using testing::ToolResult;

std::string globalPath() {
  const char* build = std::getenv("ICADDLINT_BUILD_DIR");
  if (build == nullptr) throw std::runtime_error("ICADDLINT_BUILD_DIR is not set");
  return std::string(build) + "/libexec/icaddlint/global";
}

ToolResult runGlobal(const Sandbox& box, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"global"};
  argv.insert(argv.end(), args.begin(), args.end());
  return box.runProgram(globalPath(), argv);
}

void expectOneLineFailure(const ToolResult& result, const std::string& expected) {
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
}

TEST(GlobalProgramTest, RewritesSourceIntoResult) {
  Sandbox box;
  box.write("my.rul", "# test\r\ni \"<P>\" \"<para>\"\r\n\"\\x00\" \"[nul]\"\r\n");
  box.write("in.txt", std::string("<p>One\r\n<P>Two\0\r\n", 17));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt", "out.txt", "my.rul", "/s"},
        {"in.txt", "out.txt", "my.rul"}}) {
    ToolResult result = runGlobal(box, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(box.read("out.txt"), "<para>One\r\n<para>Two[nul]\r\n");
  }
}

TEST(GlobalProgramTest, FindsRuleFileInAnyCase) {
  Sandbox box;
  box.write("in.txt", "abc");
  box.write("IMPROVE.RUL", "\"b\" \"[cwd]\"\n");  // shadows the shipped file of that name
  box.write("Two.rul", "\"b\" \"[Two]\"\n");
  box.write("two.RUL", "\"b\" \"[two]\"\n");
  box.write("two.rul", "\"b\" \"[exact]\"\n");
  struct Case {
    std::string asked;
    std::string expected;
  };
  for (const Case& c : {Case{"improve.rul", "a[cwd]c"}, Case{"TWO.RUL", "a[Two]c"},
                        Case{"two.rul", "a[exact]c"}, Case{"./two.RUL", "a[two]c"}}) {
    ToolResult result = runGlobal(box, {"in.txt", "out.txt", c.asked, "/s"});
    EXPECT_EQ(result.status, 0) << c.asked << ": " << result.err;
    EXPECT_EQ(box.read("out.txt"), c.expected) << c.asked;
  }
}

TEST(GlobalProgramTest, FallsBackToShippedRules) {
  Sandbox box;
  box.write("in.txt", dos("<para> </para>\n<P>x</p>\n"));
  ASSERT_EQ(runGlobal(box, {"in.txt", "a.txt", "CLEANCR.RUL", "/s"}).status, 0);
  EXPECT_EQ(box.read("a.txt"), dos("\n<P>x</p>\n"));
  ASSERT_EQ(runGlobal(box, {"in.txt", "b.txt", "improve.rul", "/s"}).status, 0);
  EXPECT_EQ(box.read("b.txt"), dos("<para> </para>\n<para>x</para>\n"));
}

TEST(GlobalProgramTest, FailsWithOneLineMessage) {
  Sandbox box;
  box.write("in.txt", "text");
  box.write("bad.rul", "\"ok\" \"fine\"\r\n\"broken \"x\"\r\n");
  expectOneLineFailure(runGlobal(box, {"in.txt", "out.txt", "nothere.rul", "/s"}),
                       "global: cannot open rule file \"nothere.rul\"");
  expectOneLineFailure(runGlobal(box, {"in.txt", "out.txt", "bad.rul", "/s"}), "bad.rul line 2: ");
  expectOneLineFailure(runGlobal(box, {"missing.txt", "out.txt", "bad.rul"}), "bad.rul line 2: ");
  box.write("good.rul", "\"t\" \"T\"\n");
  expectOneLineFailure(runGlobal(box, {"missing.txt", "out.txt", "good.rul"}),
                       "global: cannot open source file \"missing.txt\"");
  expectOneLineFailure(runGlobal(box, {"in.txt", "in.txt", "good.rul"}), "the same file");
  EXPECT_EQ(box.read("in.txt"), "text");
  EXPECT_FALSE(box.exists("out.txt"));
}

TEST(GlobalProgramTest, RejectsOtherUsages) {
  Sandbox box;
  box.write("in.txt", "text");
  box.write("good.rul", "\"t\" \"T\"\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"in.txt", "out.txt"},
                                               {"in.txt", "out.txt", "good.rul", "/x"},
                                               {"in.txt", "out.txt", "good.rul", "/s", "/s"}}) {
    ToolResult result = runGlobal(box, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "usage: global SOURCE RESULT RULEFILE [/s]\n");
  }
  EXPECT_FALSE(box.exists("out.txt"));
}

// What a fix run writes, its line ends as CR LF: the clean-up must keep it.
const char* const kFixedTargets[] = {
    "<para>Text</para>",
    "<para class=x>Text</para>",
    "<anchor id=1>x</anchor>",
    "bar",
    "<para>One</para><para>Two</para>",
    "<list><litem>One</litem></list>",
    "<para>Text<list><litem>One</litem></para></list>",
    "<para>Text</para><h1>Head</h1>",
    "x",
    "<b>bold<it>both</it></b>",
    "<b>x</b>",
    "<PARA>x</para>",
    "<para><b><it><lit><other><term></other></lit></it></b></para></term>",
    "<b>1<it>2<lit>3</b></it></b></lit>",
    "a  d",
    "<para>One</para>\n<para>Two</para>\n",
    "<list><litem>One</litem>\n<litem>Two</litem>\n</list>\n",
    "<list><litem>One</litem>\nTwo\n</list>\n",
    "<h1>Head</h1>\n<para>Text</para>\n",
    "<b>x</b><para> y</para>\n",
    "<para>One\nTwo\n</para>",
};

TEST(GlobalProgramTest, CleanUpKeepsFixedTargets) {
  Sandbox box;
  for (const char* target : kFixedTargets) {
    box.write("target.txt", dos(target));
    ToolResult result = runGlobal(box, {"target.txt", "qztemp.txt", "cleancr.rul", "/s"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(box.read("qztemp.txt"), dos(target));
  }
}

TEST(GlobalProgramTest, CleanUpRemovesEmptyParagraphs) {
  Sandbox box;
  std::string blanks32(32, ' ');
  box.write("target.txt", dos("<para> </para>\n<para></para>\n<PARA>   </para>\n<para>" + blanks32 +
                              "</para>\n<para>\t</para>\n<para> x </para>\n"));
  ASSERT_EQ(runGlobal(box, {"target.txt", "qztemp.txt", "cleancr.rul", "/s"}).status, 0);
  EXPECT_EQ(box.read("qztemp.txt"), dos("\n\n\n\n<para>\t</para>\n<para> x </para>\n"));
}

}  // namespace
}  // namespace icaddlint::global
