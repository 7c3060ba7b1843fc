/*
 * Holds the diff writer to two outside judges: GNU diff, whose output it must equal on the smaller
 * texts, and patch, which must turn the source into the target with it. The fixture finds both
 * programs before a test's body runs, and its helpers do each run in a fresh Sandbox, so that
 * files of one case never meet those of another. Inputs range from hand-made pairs and odd file
 * names through texts the program itself repaired to generated ones of 20000 lines and more, held
 * to looser bounds. The last test needs neither program and looks only at the stream.
 */
#include "render/unified_diff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/sandbox.h"
#include "platform/output_stream.h"

namespace icaddlint::testing {
namespace {

const char* const kSourceLabel = "a/doc.txt";
const char* const kTargetLabel = "b/doc.txt";

// The full name of a program on the search path, or "" when there is none.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH stands for the current directory: ":/bin" gives the candidates
    // "./diff" and then "/bin/diff".
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string readFile(const std::string& name) {
  // Binary mode keeps CR LF as it is in the file. A file that cannot be opened gives an empty
  // string and no error, so the caller has to check for that.
  std::ifstream file(name, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Counts the deleted and inserted lines of a unified diff.
std::pair<int, int> changedLines(const std::string& diff) {
  std::pair<int, int> counts{0, 0};
  std::istringstream lines(diff);
  for (std::string line; std::getline(lines, line);) {
    // The two header lines start like changes and must not count. A deleted line whose text began
    // with "-- " would be passed over too; the texts counted here have no such lines.
    if (line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0) continue;
    if (line[0] == '-') ++counts.first;
    if (line[0] == '+') ++counts.second;
  }
  return counts;
}

class UnifiedDiffTest : public ::testing::Test {
 protected:
  // A skip raised here keeps the test's body from running, so the helpers can rely on both paths
  // being set.
  void SetUp() override {
    diff_ = onPath("diff");
    patch_ = onPath("patch");
    if (diff_.empty() || patch_.empty()) GTEST_SKIP() << "GNU diff and patch are needed on the path";
  }

  // GNU diff's unified diff with the same labels.
  std::string gnuDiff(const std::string& source, const std::string& target, bool minimal = true) const {
    Sandbox box;
    box.write("old", source);
    box.write("new", target);
    // The labels take the place of the file names and times diff would print, which would differ
    // from run to run. The list begins with the program's own name, as its path is passed apart
    // from it.
    std::vector<std::string> args{"diff", "-u", "--label", kSourceLabel, "--label", kTargetLabel};
    if (minimal) args.push_back("--minimal");
    args.push_back("old");
    args.push_back("new");
    ToolResult result = box.runProgram(diff_, args);
    // diff exits with 0 for equal files, 1 for different ones and 2 for trouble. The check is an
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(result.status, source == target ? 0 : 1) << result.err;
    return result.out;
  }

  // The file that `patch -p1` makes of source with the diff, as a user runs it.
  std::string patched(const std::string& source, const std::string& diff) const {
    Sandbox box;
    box.write("doc.txt", source);
    box.write("doc.patch", diff);
    // -p1 strips the leading "a/" or "b/" from the labels, which leaves the "doc.txt" written
    // above.
    ToolResult result = box.runProgram(patch_, {"patch", "-p1", "-s", "-i", "doc.patch"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // GNU patch leaves a ".orig" file where a hunk fits only at another place or loosely, though
    // it still exits with 0. The exact list of files therefore also proves that the line numbers
    // and context were right.
    EXPECT_EQ(box.files(), (std::vector<std::string>{"doc.patch", "doc.txt"}));
    return box.read("doc.txt");
  }

  // The diff is GNU diff --minimal's, and patch turns source into target
  // with it.
  void expectLikeGnuAndApplying(const std::string& source, const std::string& target) const {
    std::string diff = unifiedDiff(source, target, kSourceLabel, kTargetLabel);
    EXPECT_EQ(diff, gnuDiff(source, target));
    // Equal texts give an empty diff, which leaves patch nothing to apply.
    if (source != target) {
      EXPECT_EQ(patched(source, diff), target);
    }
  }

  std::string diff_;
  std::string patch_;
};

struct Case {
  const char* name;
  std::string source;
  std::string target;
};

TEST_F(UnifiedDiffTest, MatchesGnuDiffAndPatchGivesTheTarget) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const Case cases[] = {
      {"identical", ten, ten},
      {"both empty", "", ""},
      {"empty source", "", "a\nb\n"},
      {"empty target", "a\nb\n", ""},
      {"insert at start", ten, "0\n" + ten},
      {"insert in the middle", ten, "1\n2\n3\n4\n5\nnew\n6\n7\n8\n9\n10\n"},
      {"insert at end", ten, ten + "11\n"},
      {"delete at start", ten, "2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
      {"delete in the middle", ten, "1\n2\n3\n4\n6\n7\n8\n9\n10\n"},
      {"delete at end", ten, "1\n2\n3\n4\n5\n6\n7\n8\n9\n"},
      {"changes six lines apart share a hunk", ten, "1\nx\n3\n4\n5\n6\n7\n8\ny\n10\n"},
      {"changes seven lines apart get two", ten + "11\n", "x\n2\n3\n4\n5\n6\n7\n8\ny\n10\n11\n"},
      {"no line end on the source's last line", "a\nb\nc", "a\nb\nc\n"},
      {"no line end on the target's last line", "a\nb\nc\n", "a\nb\nc"},
      {"no line end on either, last line changed", "a\nb\nc", "a\nb\nd"},
      {"no line end on either, last line kept", "a\nb\nc", "a\nx\nc"},
      {"single line without line end", "<para>One", "<para>One</para>"},
      {"line end only", "\n", ""},
      {"CR LF kept in changed lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
      {"CR LF against LF", "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"lone CR inside a line", "a\rb\nc\n", "a\rb\nC\n"},
      {"CR at the end without line feed", "a\nb\r", "a\nb\r\n"},
      {"empty lines", "\n\na\n\n", "\na\n\n\n"},
      {"repeated lines, ambiguous place", "a\nb\na\nb\na\nb\n", "a\nb\na\nb\n"},
      {"a deletion slides to the insertion it goes with", "b\nb\n", "c\nb\nc\n"},
      {"run of equal lines shortened", "x\ny\ny\ny\ny\ny\ny\ny\ny\nz\n", "x\ny\ny\ny\nz\n"},
      {"swapped halves", "1\n2\n3\n4\n5\n6\n", "4\n5\n6\n1\n2\n3\n"},
      {"everything replaced", "a\nb\nc\n", "x\ny\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectLikeGnuAndApplying(c.source, c.target);
  }
}

// patch -p1 finds the file whatever its name: the name in the "---" and
// "+++" lines is followed by a tab, and quoted as git quotes it where it
// holds a control character, a double quote or a backslash (and where it
// ends with a blank, which patch would drop).
TEST_F(UnifiedDiffTest, PatchFindsTheFileWhateverItsName) {
  // Control characters become a backslash and three octal digits, so a tab, byte 9, is written
  // \011. Blanks inside a name and bytes above ASCII call for no quotes.
  const std::pair<std::string, std::string> cases[] = {
      // a name, its label
      {"doc.txt", "doc.txt\t"},
      {"sp ace.txt", "sp ace.txt\t"},
      {"my docs/two  blanks.txt", "my docs/two  blanks.txt\t"},
      {" blank first and last ", "\" blank first and last \"\t"},
      {"caf\xC3\xA9 cr\xC3\xA8me.txt", "caf\xC3\xA9 cr\xC3\xA8me.txt\t"},
      {"tab\there.txt", "\"tab\\011here.txt\"\t"},
      {"line\nfeed.txt", "\"line\\012feed.txt\"\t"},
      {"esc\033[2J.txt", "\"esc\\033[2J.txt\"\t"},
      {"say \"hi\".txt", "\"say \\\"hi\\\".txt\"\t"},
      {"back\\slash.txt", "\"back\\\\slash.txt\"\t"},
      {"\"quoted\"", "\"\\\"quoted\\\"\"\t"},
  };
  const std::string source = "<h1>T</h1>\n<para>one\n<para>two\n";
  const std::string target = "<h1>T</h1>\n<para>one</para>\n<para>two</para>\n";
  for (const auto& [name, label] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(diffFileLabel(name), label);
    Sandbox box;
    std::size_t slash = name.rfind('/');
    // Only a name with a directory needs this: for "my docs/two  blanks.txt" it makes "my docs"
    // before the file is written there.
    if (slash != std::string::npos) std::filesystem::create_directories(box.path(name.substr(0, slash)));
    box.write(name, source);
    // The prefix is added before the label is made, so that an opening quote stands in front of
    // "a/" and -p1 strips the prefix from the unquoted name.
    box.write("change.patch",
              unifiedDiff(source, target, diffFileLabel("a/" + name), diffFileLabel("b/" + name)));
    ToolResult result = box.runProgram(patch_, {"patch", "-p1", "-s", "-i", "change.patch"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(box.read(name), target);
    EXPECT_FALSE(box.exists(name + ".orig"));
  }
}

TEST_F(UnifiedDiffTest, RepairedCopiesOfRealTextMatchGnuDiff) {
  struct Fix {
    const char* name;
    std::string source;
    std::vector<std::string> options;
  };
  const std::string sample =
      readFile(std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/samples/sample.txt");
  // readFile gives "" for a missing file, and the sample cases would then compare next to nothing.
  ASSERT_FALSE(sample.empty());
  std::string sampleWithLineFeeds;
  for (char c : sample)
    if (c != '\r') sampleWithLineFeeds += c;
  // The literal with \x01 is split because a hex escape takes in all hex digits after it: joined
  // to the "b", it would be the single byte \x1b.
  const Fix fixes[] = {
      {"sample", sample, {}},
      {"sample, soft returns", sample, {"/c"}},
      {"sample, paragraphs", sample, {"/p"}},
      {"sample with line feeds only", sampleWithLineFeeds, {}},
      {"sample with line feeds only, paragraphs", sampleWithLineFeeds, {"/p"}},
      {"repeated start", "<para>One<para>Two", {"/c"}},
      {"container inside a paragraph", "<para>Text<litem>One", {"/c"}},
      {"interlaced end", "<b>bold<it>both</b>", {"/c"}},
      {"CR LF, lone CR and Ctrl-Z", "<para>One</para>\r\nTw\ro\x1a", {"/c"}},
      {"line end closes", "<para>One\n<para>Two\n", {}},
      {"paragraphs inserted", "One\nTwo\n", {"/p"}},
      {"items continued", "<list><litem>One\nTwo\n</list>\n", {"/p"}},
      {"list alone before any item", "<list>\n<litem>One\n", {}},
      {"line feed with empty stack", "<b>x</b>\n\ny\n", {}},
      {"repaired list, next line untagged", "<litem>One\nTwo\n", {"/p"}},
      {"PC controls removed, CR dropped",
       "a\x01"
       "b\xff\r\nc",
       {"/h"}},
      {"Macintosh lone CR ends the line", "<para>One\rTwo\r", {"/m"}},
  };
  for (const Fix& fix : fixes) {
    SCOPED_TRACE(fix.name);
    Sandbox box;
    box.write("in.txt", fix.source);
    std::vector<std::string> args{"in.txt", "out.txt", "/f"};
    args.insert(args.end(), fix.options.begin(), fix.options.end());
    ToolResult result = box.run(args);
    // Both 0 and 1 count as a finished run. Any other status ends the whole test here, before
    // out.txt is read, and the fixes after it are not tried.
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
    expectLikeGnuAndApplying(fix.source, box.read("out.txt"));
  }
}

// Large texts take the paths that keep the search short; the script may
// then differ from GNU diff's, but must still apply.
TEST_F(UnifiedDiffTest, LargeTextsStillApply) {
  std::string lineFeeds, dos;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "<para>Line " + std::to_string(i) + " of a long book.</para>";
    lineFeeds += line + "\n";
    dos += line + "\r\n";
  }
  // Every line end differs: every line is deleted and inserted.
  std::string diff = unifiedDiff(lineFeeds, dos, kSourceLabel, kTargetLabel);
  // changedLines splits at line feeds only, so the CR stays at the end of its line and each
  // inserted line counts once.
  EXPECT_EQ(changedLines(diff), std::make_pair(20000, 20000));
  EXPECT_EQ(patched(lineFeeds, diff), dos);

  // Thousands of changes among few distinct lines: more than the search
  // follows to the end before it splits where it has come furthest.
  const char* const words[] = {"<para>", "</para>", "a", "b", "", "c d"};
  std::string few, changed;
  // A fixed start and unsigned arithmetic, which wraps at 32 bits, give the same texts on each
  // run, so a failure can be repeated.
  unsigned state = 1;
  for (int i = 0; i < 30000; ++i) {
    state = state * 1103515245u + 12345u;
    // One state yields two choices: the bits from 16 up pick the word, those from 8 up what
    // becomes of it, namely wrapped in tags, kept or dropped. The first state is 0x41C67EA6:
    // 0x41C6 % 6 is 2, the word "a", and 0x41C67E % 3 is 2, so that line is missing from the
    // target.
    std::string line = words[(state >> 16) % 6];
    few += line + "\n";
    if ((state >> 8) % 3 == 0) changed += "<para>" + line + "</para>\n";
    else if ((state >> 8) % 3 == 1) changed += line + "\n";
  }
  diff = unifiedDiff(few, changed, kSourceLabel, kTargetLabel);
  std::pair<int, int> counts = changedLines(diff);
  std::pair<int, int> gnuCounts = changedLines(gnuDiff(few, changed, false));
  // GNU diff runs without --minimal here, so its own shortcuts set the measure, and up to twice
  // its number of changed lines is accepted.
  EXPECT_LE(counts.first + counts.second, 2 * (gnuCounts.first + gnuCounts.second));
  EXPECT_EQ(patched(few, diff), changed);
}

// The stream turns "\n" into CR LF, as the last write shows. The diff has to go around that:
// converted, its header lines would gain a CR and "two\r\n" a second one. Equal texts write
// nothing and return false.
TEST(UnifiedDiff, BytesGoOutAsTheyAreAndTheStreamKeepsItsLineEnds) {
  StringOutputStream out(true);
  EXPECT_FALSE(writeUnifiedDiff("same\n", "same\n", "a/x", "b/x", out));
  EXPECT_EQ(out.contents(), "");
  EXPECT_TRUE(writeUnifiedDiff("one\n", "two\r\n", "a/x", "b/x", out));
  out.write("\n");
  EXPECT_EQ(out.contents(), "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-one\n+two\r\n\r\n");
}

}  // namespace
}  // namespace icaddlint::testing
