// Installs the build tree into a fresh prefix with `cmake --install` and runs
// the installed tool from a directory of its own, as a user would: the tool
// must find its helper programs and rule files from where it was installed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;
using icaddlint::testing::dos;
using icaddlint::testing::Sandbox;
using icaddlint::testing::ToolResult;

// A file without a fault: paired and nested tags, a heading, and a line long
// enough not to look like soft returns.
const char* const kCleanFile =
    "<h1>A Short History of Braille</h1>\n"
    "<para>Louis Braille was born in 1809 in Coupvray, a small village east of Paris. An "
    "accident in his father's workshop left him blind at the age of three.</para>\n";

class InstalledTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("ICADDLINT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    ToolResult install = root_.runProgram(ICADDLINT_CMAKE_COMMAND,
                                          {ICADDLINT_CMAKE_COMMAND, "--install", build, "--prefix", prefix_});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }

  // Runs the installed tool in the working directory.
  ToolResult run(const std::vector<std::string>& args) const {
    std::string tool = prefix_ + "/bin/icaddlint";
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return work_.runProgram(tool, argv);
  }

  // Moves the installation somewhere else, as a copied or unpacked tree.
  void movePrefix(const std::string& to) {
    fs::rename(prefix_, to);
    prefix_ = to;
  }

  Sandbox root_;
  std::string prefix_ = root_.path("usr");
  Sandbox work_;
};

bool isExecutable(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH) != 0;
}

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(InstalledTool, PutsEachFileInItsPlace) {
  // Only the tool itself is on the search path; its helpers are not.
  EXPECT_EQ(namesIn(prefix_ + "/bin"), std::vector<std::string>{"icaddlint"});
  EXPECT_TRUE(isExecutable(prefix_ + "/bin/icaddlint"));
  EXPECT_TRUE(isExecutable(prefix_ + "/libexec/icaddlint/autorec"));
  EXPECT_TRUE(isExecutable(prefix_ + "/libexec/icaddlint/global"));
  for (const char* file : {"share/icaddlint/rules/IMPROVE.RUL", "share/icaddlint/rules/cleancr.rul",
                           "share/doc/icaddlint/README.md", "share/doc/icaddlint/LICENSE"})
    EXPECT_TRUE(fs::is_regular_file(prefix_ + "/" + file)) << file;
  // The page is installed compressed, as man reads it.
  EXPECT_EQ(root_.read("usr/share/man/man1/icaddlint.1.gz").substr(0, 2), "\x1f\x8b");
}

TEST_F(InstalledTool, ChecksAFile) {
  work_.write("book.txt", kCleanFile);
  ToolResult result = run({"book.txt"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(dos("--------------- Making a Second Pass   --------------\n")),
            std::string::npos);
  EXPECT_NE(result.out.find(dos(" **** TOTAL ERRORS DETECTED = 0\n")), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST_F(InstalledTool, ListsTheTags) {
  ToolResult result = run({"?"});
  EXPECT_EQ(result.status, 0);
  const std::string first = dos("\nICADD/Texas Tags are as follows:\n\n<para> ");
  const std::string last = "\r\n<xref>      no end tag required (i.e. not a paired tag)   ";
  ASSERT_GT(result.out.size(), first.size() + last.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, first.size()), first);
  EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last);
}

// /g rewrites the source with IMPROVE.RUL, and every fix run cleans the
// target with cleancr.rul: both come from the installed rules, as the working
// directory holds none. No scratch file is left behind.
TEST_F(InstalledTool, FixRunAppliesTheInstalledRuleFiles) {
  work_.write("page.htm", "<h1>Title</h1>\n<P>Some text.</p>\n<p></p>\n");
  ToolResult result = run({"page.htm", "fixed.txt", "/f", "/g"});
  EXPECT_NE(result.status, 2) << result.err;
  EXPECT_EQ(work_.read("fixed.txt"), dos("<h1>Title</h1>\n<para>Some text.</para>\n\n"));
  EXPECT_EQ(work_.files(), (std::vector<std::string>{"fixed.txt", "page.htm"}));
}

TEST_F(InstalledTool, RuleFileInTheWorkingDirectoryComesFirst) {
  work_.write("improve.rul", "i \"<p>\" \"<note>\"\ni \"</p>\" \"</note>\"\n");
  work_.write("page.htm", "<h1>Title</h1>\n<p>Some text.</p>\n");
  ToolResult result = run({"page.htm", "fixed.txt", "/f", "/g"});
  EXPECT_NE(result.status, 2) << result.err;
  EXPECT_EQ(work_.read("fixed.txt"), dos("<h1>Title</h1>\n<note>Some text.</note>\n"));
}

// Without its recogniser the tool would take the file for plain text.
TEST_F(InstalledTool, RefusesAWordProcessorFile) {
  work_.write("letter.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Times;}\\f0 Dear reader,\\par}\n");
  ToolResult result = run({"letter.rtf"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("\n\n*** Sorry, this is a MicroSoft RTF file.", 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");
}

// Nothing of the build or install path is built into the tool: a copied
// tree works wherever it lies.
TEST_F(InstalledTool, WorksWhenTheInstallationIsMoved) {
  movePrefix(root_.path("elsewhere"));
  work_.write("page.htm", "<h1>Title</h1>\n<p>Some text.</p>\n");
  work_.write("letter.rtf", "{\\rtf1 Dear reader,\\par}\n");
  ToolResult fix = run({"page.htm", "fixed.txt", "/f", "/g"});
  EXPECT_NE(fix.status, 2) << fix.err;
  EXPECT_EQ(work_.read("fixed.txt"), dos("<h1>Title</h1>\n<para>Some text.</para>\n"));
  EXPECT_EQ(run({"letter.rtf"}).status, 2);
}

}  // namespace
