// Runs the built global program in a fresh directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sandbox.h"

// These tests start the global executable as a separate process, with a Sandbox as its working
// directory, and judge it by its exit status, its standard error and the result file it leaves
// there. runGlobal hands back a ToolResult once the program has ended. RunningGlobal leaves the
// program running instead, so that a test can append to the source and signal over a pipe before
// it calls wait. Both take the executable from globalPath, and no test shares its Sandbox with
// another.
extern char** environ;

namespace icaddlint::global {
namespace {

using testing::dos;
using testing::Sandbox;
using testing::ToolResult;

// Throws when the variable is unset, before any process is started, so the test fails with that
// reason and not with a failed start.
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

// Starts global in the sandbox with growthFd (unless -1) as its descriptor
// 3 and its standard error in err.txt; gives its exit status once it ends.
class RunningGlobal {
 public:
  RunningGlobal(const Sandbox& box, const std::vector<std::string>& args, int growthFd) {
    std::vector<std::string> argv{"global"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must be complete before they are taken
    // and stay unchanged until posix_spawn returns. The null pointer added after them ends the
    // list, as posix_spawn requires.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    std::string program = globalPath();
    std::string dir = box.path("");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added. The change of directory has
    // to come first, or the relative err.txt would be created in the test runner's own directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (growthFd >= 0) {
      // The caller's pipe ends are close-on-exec; the copy made at 3 does not carry that flag and
      // so stays open in the program.
      posix_spawn_file_actions_adddup2(&actions, growthFd, 3);
    } else {
      // A descriptor 3 that the test runner happens to hold open would be inherited, so it is
      // closed to make sure that the program finds none.
      posix_spawn_file_actions_addclose(&actions, 3);
    }
    // A failed start leaves the process id unspecified, so it goes back to -1, which wait and the
    // destructor take as no process.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A test that failed half-way leaves no program waiting for more.
  ~RunningGlobal() {
    // Needed because -1 has a meaning of its own: kill would signal every process it may, and
    // waitpid would wait for any child.
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  RunningGlobal(const RunningGlobal&) = delete;
  RunningGlobal& operator=(const RunningGlobal&) = delete;

  // Blocks until the program ends and gives its status once. Clearing pid_ keeps the destructor
  // from signalling a number the system may have reused. A failed start, an end by a signal or a
  // second call gives -1, which no exit status (0 to 255) equals.
  int wait() {
    int status = 0;
    bool ended = pid_ >= 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// Counts line ends, so a message without its final newline fails just as one of two lines does.
// The expected text may stand anywhere in the message.
void expectOneLineFailure(const ToolResult& result, const std::string& expected) {
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
}

TEST(GlobalProgramTest, RewritesSourceIntoResult) {
  Sandbox box;
  box.write("my.rul", "# test\r\ni \"<P>\" \"<para>\"\r\n\"\\x00\" \"[nul]\"\r\n");
  // The length is given because the NUL would otherwise end the text: 8 bytes for the first line,
  // then 3 + 3 + 1 + 2 for the second, 17 in all.
  box.write("in.txt", std::string("<p>One\r\n<P>Two\0\r\n", 17));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt", "out.txt", "my.rul", "/s"}, {"in.txt", "out.txt", "my.rul"}}) {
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
  // Three names differ only in case, so this needs a file system that tells them apart. An exact
  // name wins; TWO.RUL matches none exactly and gets Two.rul, the first of the three in byte
  // order.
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
  // The sandbox holds no rule files, so both names must be found elsewhere, whatever their case.
  // The two results differ, which shows which rules ran: one drops the blank paragraph, the other
  // rewrites the P tags.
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
  // Both the source and the rules are bad here, and the message names the rules: they are read
  // before the source is opened.
  expectOneLineFailure(runGlobal(box, {"missing.txt", "out.txt", "bad.rul"}), "bad.rul line 2: ");
  box.write("good.rul", "\"t\" \"T\"\n");
  expectOneLineFailure(runGlobal(box, {"missing.txt", "out.txt", "good.rul"}),
                       "global: cannot open source file \"missing.txt\"");
  // Opening the result for writing would empty the source, so the same name twice must be refused
  // with in.txt left as it was.
  expectOneLineFailure(runGlobal(box, {"in.txt", "in.txt", "good.rul"}), "the same file");
  EXPECT_EQ(box.read("in.txt"), "text");
  EXPECT_FALSE(box.exists("out.txt"));
}

TEST(GlobalProgramTest, RejectsOtherUsages) {
  Sandbox box;
  box.write("in.txt", "text");
  box.write("good.rul", "\"t\" \"T\"\n");
  // In order: no arguments, no rule file, an unknown switch, /s twice, and /w twice in different
  // case. Status 2 sets a usage error apart from the status 1 of a run that fails later.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"in.txt", "out.txt"},
                                               {"in.txt", "out.txt", "good.rul", "/x"},
                                               {"in.txt", "out.txt", "good.rul", "/s", "/s"},
                                               {"in.txt", "out.txt", "good.rul", "/w", "/s", "/W"}}) {
    ToolResult result = runGlobal(box, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "usage: global SOURCE RESULT RULEFILE [/s] [/w]\n");
  }
  EXPECT_FALSE(box.exists("out.txt"));
}

// With /w the source grows while it is read: global waits at its end for
// word on descriptor 3, and takes the end of that pipe for the end of the
// source. The pause lets it catch up, so that it does wait; a match that
// spans two pieces shows that nothing is cut at a piece's end.
TEST(GlobalProgramTest, FollowsSourceWhileItIsWritten) {
  Sandbox box;
  box.write("growing.txt", "");
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  RunningGlobal global(box, {"growing.txt", "out.txt", "cleancr.rul", "/s", "/W"}, ends[0]);
  // The program has its own copy by now. The write end is close-on-exec, so the program does not
  // hold it and can see the pipe end.
  close(ends[0]);
  for (const std::string& piece : {dos("<para>One</para>\n<para>  "), dos("</para>\n"), dos("Two\n")}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The temporary stream is flushed and closed at the end of this statement, so the piece is in
    // the file before the byte on the pipe announces it.
    std::ofstream(box.path("growing.txt"), std::ios::binary | std::ios::app) << piece;
    ASSERT_EQ(write(ends[1], "+", 1), 1);
  }
  close(ends[1]);
  EXPECT_EQ(global.wait(), 0) << box.read("err.txt");
  EXPECT_EQ(box.read("out.txt"), dos("<para>One</para>\n\nTwo\n"));
}

TEST(GlobalProgramTest, FollowingNeedsDescriptor3) {
  Sandbox box;
  box.write("in.txt", "text");
  RunningGlobal global(box, {"in.txt", "out.txt", "cleancr.rul", "/w"}, -1);
  EXPECT_EQ(global.wait(), 1);
  EXPECT_EQ(box.read("err.txt"), "global: /w needs descriptor 3 to tell when the source grows\n");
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
  // The comparison is byte for byte, so misnested tags, double blanks and a missing last line end
  // must all come through unchanged.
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
  // Paragraphs of 1, 0, 3 and 32 blanks go, whatever the case of the tag, but their line ends
  // stay, hence four empty lines. A tab is not a blank here, and blanks around text are kept.
  box.write("target.txt", dos("<para> </para>\n<para></para>\n<PARA>   </para>\n<para>" + blanks32 +
                              "</para>\n<para>\t</para>\n<para> x </para>\n"));
  ASSERT_EQ(runGlobal(box, {"target.txt", "qztemp.txt", "cleancr.rul", "/s"}).status, 0);
  EXPECT_EQ(box.read("qztemp.txt"), dos("\n\n\n\n<para>\t</para>\n<para> x </para>\n"));
}

}  // namespace
}  // namespace icaddlint::global
