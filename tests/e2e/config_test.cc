// The configuration file of the modern form: which one applies to a file,
// what wins over what, and what a faulty one says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

// Clean but for its short lines and its one UTF-8 letter, which read as
// bytes is two high-bit characters.
const std::string kChapter = "<h1>Title</h1>\n<para>Caf\xc3\xa9 text.</para>\n";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// Folder trees, and what a check of one file in them gives (short lines
// alone are a warning, which passes): the nearest
// file applies whole, the search stops at the repository's root, the
// command line wins, and overrides cover their paths.
TEST(Configuration, TheNearestFileAppliesBeneathTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path, text ("" makes a folder)
    std::vector<std::string> args;
    int status;
    std::vector<std::string> ruleIds;  // each present in the gnu lines
    std::vector<std::string> absent;
  };
  const std::string utf8 = "encoding = \"utf-8\"\n";
  const std::string bytes = "encoding = \"bytes\"\n";
  const Case cases[] = {
      {"no configuration: the encoding found, UTF-8",
       {},
       {"book/a.txt"},
       0,
       {"short-lines"},
       {"high-bit-character"}},
      {"nearest applies",
       {{".icaddlint.toml", "disable = [\"high-bit-character\"]\n"}, {"book/.icaddlint.toml", bytes}},
       {"book/a.txt"},
       1,
       {"short-lines", "high-bit-character"},
       {}},
      {"the one above when none is nearer",
       {{".icaddlint.toml", bytes + "disable = [\"short-lines\"]\n"}},
       {"book/a.txt"},
       1,
       {"high-bit-character"},
       {"short-lines"}},
      {"the repository's root ends the search",
       {{".icaddlint.toml", bytes}, {"book/.git", ""}},
       {"book/a.txt"},
       0,
       {},
       {"high-bit-character"}},
      {"the command line's encoding wins",
       {{".icaddlint.toml", utf8 + "disable = [\"short-lines\"]\n"}},
       {"--encoding=cp437", "book/a.txt"},
       0,
       {},
       {"high-bit-character"}},
      {"--no-config",
       {{".icaddlint.toml", bytes}},
       {"--no-config", "book/a.txt"},
       0,
       {},
       {"high-bit-character"}},
      {"--config names the file",
       {{"elsewhere.toml", utf8 + "[severity]\nshort-lines = \"warning\"\n"}},
       {"--config=elsewhere.toml", "book/a.txt"},
       0,
       {"short-lines"},
       {"high-bit-character"}},
      {"severities: a warning does not fail the run, off drops the finding",
       {{".icaddlint.toml", utf8 + "[severity]\nshort-lines = \"off\"\nno-heading-tags = \"warning\"\n"}},
       {"book/b.txt"},
       0,
       {"no-heading-tags"},
       {"short-lines"}},
      {"an override covers its paths",
       {{".icaddlint.toml", utf8 + "[[overrides]]\npaths = [\"book/*.txt\"]\ndisable = [\"short-lines\"]\n"}},
       {"book/a.txt"},
       0,
       {},
       {"short-lines"}},
      {"max-warnings: more warnings than it allows fail the run",
       {{".icaddlint.toml", "max-warnings = 0\n"}},
       {"book/a.txt"},
       1,
       {"short-lines"},
       {}},
      {"the command line's --max-warnings wins",
       {{".icaddlint.toml", "max-warnings = 0\n"}},
       {"--max-warnings=1", "book/a.txt"},
       0,
       {"short-lines"},
       {}},
      {"an override leaves other paths",
       {{".icaddlint.toml", utf8 + "[[overrides]]\npaths = [\"drafts/*\"]\ndisable = [\"short-lines\"]\n"}},
       {"book/a.txt"},
       0,
       {"short-lines"},
       {}},
  };
  for (const Case& c : cases) {
    Sandbox box;
    fs::create_directories(box.path("book"));
    box.write("book/a.txt", kChapter);
    box.write("book/b.txt", "<para>Only a paragraph.</para>\n");
    for (const auto& [path, text] : c.files) {
      if (text.empty()) fs::create_directories(box.path(path));
      else box.write(path, text);
    }
    std::vector<std::string> args = {"--check", "--format=gnu", "--disable=blank-lines"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult result = box.run(args);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.out << result.err;
    for (const std::string& id : c.ruleIds)
      EXPECT_NE(result.out.find("[" + id + "]"), std::string::npos) << c.name << result.out;
    for (const std::string& id : c.absent)
      EXPECT_EQ(result.out.find("[" + id + "]"), std::string::npos) << c.name << result.out;
  }
}

// A walk leaves out what exclude names; a file named on the command line
// is checked all the same. --show-config says where each setting came from.
TEST(Configuration, ExcludeAndShowConfig) {
  Sandbox box;
  fs::create_directories(box.path("book/old"));
  box.write(
      ".icaddlint.toml",
      "encoding = \"utf-8\"\nexclude = [\"old/\", \"*.draft.txt\"]\n\n[severity]\nshort-lines = \"note\"\n");
  box.write("book/.icaddlint.toml", "exclude = [\"old/\", \"*.draft.txt\"]\nparagraphs = true\n");
  box.write("book/a.txt", kChapter);
  box.write("book/b.draft.txt", kChapter);
  box.write("book/old/c.txt", kChapter);
  ToolResult walked = box.run({"--check", "--format=gnu", "-r", "book"});
  EXPECT_NE(walked.out.find("book/a.txt:"), std::string::npos) << walked.out;
  EXPECT_EQ(walked.out.find("b.draft.txt"), std::string::npos) << walked.out;
  EXPECT_EQ(walked.out.find("old/c.txt"), std::string::npos) << walked.out;
  ToolResult named = box.run({"--check", "--format=gnu", "book/old/c.txt"});
  EXPECT_NE(named.out.find("book/old/c.txt:"), std::string::npos);
  ToolResult shown = box.run({"--show-config", "--keep-attributes", "book/a.txt"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("paragraphs = true  # "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("book/.icaddlint.toml line 2"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("keep-attributes = true  # command line"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("encoding = \"auto\"  # default"), std::string::npos) << shown.out;
}

// A faulty configuration file ends the run before anything is written,
// naming the file, the line and the key.
TEST(Configuration, AFaultyFileIsNamedWithItsLineAndKey) {
  struct Case {
    std::string toml;
    std::string says;
  };
  const Case cases[] = {
      {"encoding = \"utf-8\"\ncolour = true\n", ".icaddlint.toml line 2: unknown key \"colour\""},
      {"encoding = \"klingon\"\n", ".icaddlint.toml line 1: unknown encoding \"klingon\""},
      {"disable = [\"no-such-rule\"]\n", "unknown rule id \"no-such-rule\""},
      {"[severity]\nshort-lines = \"loud\"\n", "line 2: the severity of \"short-lines\" must be"},
      {"paragraphs = \"yes\"\n", "line 1: \"paragraphs\" must be true or false"},
      {"max-warnings = -1\n", "\"max-warnings\" must be a whole number"},
      {"[[overrides]]\ndisable = [\"short-lines\"]\n", "needs its \"paths\""},
      {"encoding = \n", ".icaddlint.toml line 1: "},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write(".icaddlint.toml", c.toml);
    box.write("a.txt", kChapter);
    box.write("old.rep", "");
    ToolResult result = box.run({"--check", "--format=gnu", "--report=old.rep", "a.txt"});
    EXPECT_EQ(result.status, 2) << c.toml;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.toml << result.err;
    EXPECT_EQ(count(result.err, "\n"), 1u) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// A walk inside a git repository leaves out what its .gitignore files
// name, as git does (negations and folders included); --no-ignore and a
// file named on the command line take them all the same.
TEST(Configuration, WalksRespectGitignore) {
  if (::access("/usr/bin/git", X_OK) != 0)
    GTEST_SKIP() << "git is not installed; the walk is not compared with it";
  Sandbox box;
  ASSERT_EQ(box.runProgram("/usr/bin/git", {"git", "init", "-q", "."}).status, 0);
  fs::create_directories(box.path("book/build"));
  fs::create_directories(box.path("book/ch"));
  box.write("book/.gitignore", "build/\n*.tmp.txt\n!keep.tmp.txt\n");
  box.write(".gitignore", "/scratch.txt\n");
  for (const char* name : {"book/build/x.txt", "book/ch/a.txt", "book/ch/b.tmp.txt", "book/ch/keep.tmp.txt",
                           "scratch.txt", "book/scratch.txt"})
    box.write(name, kChapter);
  auto walked = [&box](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--check", "--format=gnu", "--no-config", "-q", "-r", "."};
    args.insert(args.end(), extra.begin(), extra.end());
    std::set<std::string> names;
    std::string out = box.run(args).out;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\n', at);
      names.insert(out.substr(at, out.find(':', at) - at));
      at = end == std::string::npos ? out.size() : end + 1;
    }
    return names;
  };
  // Which files git itself would list.
  ToolResult git = box.runProgram("/usr/bin/git", {"git", "ls-files", "--others", "--exclude-standard"});
  EXPECT_EQ(walked({}),
            (std::set<std::string>{"./book/ch/a.txt", "./book/ch/keep.tmp.txt", "./book/scratch.txt"}))
      << git.out;
  EXPECT_EQ(walked({"--no-ignore"}).size(), 6u);
  EXPECT_NE(box.run({"--check", "--format=gnu", "book/build/x.txt"}).out.find("book/build/x.txt:"),
            std::string::npos);
}

// A baseline accepts today's findings: lines inserted above them do not
// make them new, a fault added is reported alone and counts in the exit
// status, a fault fixed leaves nothing; SARIF marks every result.
TEST(Baseline, OnlyNewFindingsAreReported) {
  Sandbox box;
  const std::string faulty = "<h1>Title</h1>\n<para>One<para>two</para>\n<list><litem>x</list>\n";
  box.write("a.txt", faulty);
  ToolResult written = box.run({"--check", "--format=gnu", "--write-baseline=base.txt", "a.txt"});
  EXPECT_EQ(written.status, 1);
  EXPECT_EQ(box.read("base.txt").rfind("# icaddlint baseline 1\n", 0), 0u);
  struct Case {
    std::string text;
    int status;
    std::size_t lines;  // gnu lines reported
  };
  const Case cases[] = {
      {faulty, 0, 0},
      {"<h2>Preface</h2>\n<para>A new paragraph.</para>\n" + faulty, 0, 0},
      {faulty + "<para>three<para>four</para>\n", 1, 1},
      {"<h1>Title</h1>\n<para>One</para><para>two</para>\n<list><litem>x</list>\n", 0, 0},
  };
  for (const Case& c : cases) {
    box.write("a.txt", c.text);
    ToolResult result = box.run({"--check", "--format=gnu", "--baseline=base.txt", "a.txt"});
    EXPECT_EQ(result.status, c.status) << c.text << result.out;
    EXPECT_EQ(count(result.out, "\n"), c.lines) << c.text << result.out;
    EXPECT_NE(result.err.find("matched the baseline base.txt"), std::string::npos) << result.err;
  }
  box.write("a.txt", faulty + "<para>three<para>four</para>\n");
  ToolResult sarif = box.run({"--check", "--format=sarif", "--baseline=base.txt", "a.txt"});
  EXPECT_EQ(count(sarif.out, "\"baselineState\": \"new\""), 1u) << sarif.out;
  EXPECT_GE(count(sarif.out, "\"baselineState\": \"unchanged\""), 3u);
  EXPECT_EQ(count(sarif.out, "\"partialFingerprints\""), count(sarif.out, "\"ruleIndex\""));
  // A file that is not a baseline is neither read as one nor written over.
  box.write("notes.txt", "my notes\n");
  EXPECT_EQ(box.run({"--check", "--format=gnu", "--baseline=notes.txt", "a.txt"}).status, 2);
  EXPECT_EQ(box.run({"--check", "--format=gnu", "--write-baseline=notes.txt", "a.txt"}).status, 2);
  EXPECT_EQ(box.read("notes.txt"), "my notes\n");
}

}  // namespace
}  // namespace icaddlint::testing
