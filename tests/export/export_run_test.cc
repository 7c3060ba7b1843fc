/*
 * Runs the tool's export as a user would, from the command line, and judges it by exit status, the
 * two output streams and the files left behind. The tests build small sources from the two shared
 * texts or inline, write them into a Sandbox, call run and then read back what was made. Statuses
 * tell the outcomes apart: 0 for a finished export, 1 for one whose repaired copy still exceeds a
 * limit, 2 for a refusal. No sandbox is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const std::string kClean =
    "<ti>The Clean Book</ti>\n<h1>Title</h1>\n<para>" + std::string(100, 'a') + "</para>\n";
// The <b> is still open when </para> comes, which gives the fix run something to repair. The short
// lines stay after the repair, and the --max-warnings=0 run depends on them.
const std::string kFaulty = "<h1>Chapter</h1>\n<para>First <b>bold</para>\n" + std::string(100, 'b') + "\n";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ExportRun, WritesEachFormatOfOneSource) {
  struct Case {
    const char* format;
    const char* file;
    // Compared over its own length: four bytes for the ZIP signature, five for the XML
    // declaration.
    const char* begins;
  };
  for (const Case& c : {Case{"epub", "book.epub", "PK\x03\x04"}, Case{"dtbook", "book.xml", "<?xml"},
                        Case{"xhtml", "book.xhtml", "<?xml"}}) {
    // A fresh sandbox for each format keeps the file list below exact, with no export left from
    // the case before.
    Sandbox box;
    box.write("book.txt", kClean);
    ToolResult result = box.run({"--export=" + std::string(c.format), "-o", c.file, "book.txt"});
    EXPECT_EQ(result.status, 0) << c.format << result.err;
    // A missing file ends the whole test here, so the formats after it are not tried.
    ASSERT_TRUE(box.exists(c.file)) << c.format;
    std::string written = box.read(c.file);
    EXPECT_EQ(written.substr(0, std::string(c.begins).size()), c.begins) << c.format;
    // The findings of the fix run go to standard output, as --fix writes them.
    EXPECT_TRUE(holds(result.out, "ICADD/Texas tag fixer")) << c.format << result.out;
    if (std::string(c.format) == "epub") {
      // A ZIP local header has 30 fixed bytes, then the name. The 8 letters of "mimetype" fill 30
      // to 37, so with no extra field the 20 bytes of uncompressed content start at 38.
      EXPECT_EQ(written.substr(30, 8), "mimetype");               // the first entry
      EXPECT_EQ(written.substr(38, 20), "application/epub+zip");  // and stored
    } else {
      EXPECT_TRUE(holds(written, "The Clean Book")) << written;
    }
    std::vector<std::string> files{c.file, "book.txt"};
    // The export's name may sort before or after the source: book.epub precedes book.txt, but
    // book.xhtml follows it.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(box.files(), files) << "no copy, no scratch file";
  }
}

TEST(ExportRun, CarriesAFolderIntoTheOutputFolderAtTheSourcesPaths) {
  Sandbox box;
  ToolResult made = box.runProgram("/bin/mkdir", {"mkdir", "-p", "in/part"});
  ASSERT_EQ(made.status, 0);
  box.write("in/one.txt", kClean);
  box.write("in/part/two.txt", kClean);
  // Two sources in three formats give six files, and the folder name "in" is kept below "out".
  ToolResult result = box.run({"-q", "--export=epub,dtbook,xhtml", "--output-dir", "out", "-r", "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* file : {"out/in/one.epub", "out/in/one.xml", "out/in/one.xhtml", "out/in/part/two.epub",
                           "out/in/part/two.xml", "out/in/part/two.xhtml"})
    EXPECT_TRUE(box.exists(file)) << file;
  EXPECT_EQ(result.out, "") << "-q: clean files give no report";
}

TEST(ExportRun, NamesTheBookAndItsLanguage) {
  Sandbox box;
  // There is no <ti> here, so the title must come from the file name without its extension.
  box.write("untitled-book.txt", "<h1>Title</h1>\n<para>" + std::string(100, 'a') + "</para>\n");
  ToolResult result = box.run({"--export=xhtml", "--lang=fr-CA", "-o", "book.xhtml", "untitled-book.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string page = box.read("book.xhtml");
  EXPECT_TRUE(holds(page, "<title>untitled-book</title>")) << page;
  EXPECT_TRUE(holds(page, "lang=\"fr-CA\"")) << page;
}

// The exit status is that of a fix run: 1 when the repaired copy still has
// errors, or more warnings than --max-warnings allows (here its short
// lines); --no-repair exports nothing of a source with errors.
TEST(ExportRun, TellsWhatTheRepairedCopyStillHas) {
  Sandbox box;
  box.write("faulty.txt", kFaulty);
  ToolResult repaired = box.run({"--export=dtbook", "-o", "faulty.xml", "faulty.txt"});
  EXPECT_EQ(repaired.status, 0) << repaired.err;
  // Only --max-warnings=0 differs from the run above, so the change from 0 to 1 comes from
  // warnings, not errors.
  EXPECT_EQ(box.run({"--export=dtbook", "--max-warnings=0", "-o", "faulty.xml", "faulty.txt"}).status, 1);
  EXPECT_TRUE(box.exists("faulty.xml"));
  EXPECT_TRUE(holds(repaired.err, "repaired copy:")) << repaired.err;

  // An export already in place shows that a refused run leaves the old file untouched.
  box.write("old.xml", "old");
  ToolResult refused = box.run({"--export=dtbook", "--no-repair", "-o", "old.xml", "faulty.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(holds(refused.err, "--no-repair")) << refused.err;
  EXPECT_TRUE(holds(refused.out, "TOTAL ERRORS DETECTED")) << "the faults are listed";
  EXPECT_EQ(box.read("old.xml"), "old");
}

TEST(ExportRun, RefusesTwoSourcesThatWouldMakeOneExport) {
  Sandbox box;
  box.write("book.txt", kClean);
  box.write("book.tag", kClean);
  // Both book.txt and book.tag map to out/book.epub. One is still exported and the other refused,
  // which makes the status 2; which of them wins is not checked.
  ToolResult result = box.run({"--export=epub", "--ext=tag", "--output-dir", "out", "-r", "."});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(holds(result.err, "its export would go where that of")) << result.err;
  EXPECT_TRUE(box.exists("out/book.epub"));
}

TEST(ExportRun, RefusesOptionsThatDoNotGoWithIt) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is matched as a part of standard error, so the wording around it may change
  // freely. In the fourth case more.txt is never written, so the count of sources has to be
  // refused before a missing file is reported.
  const std::vector<Case> cases = {
      {{"--export=pdf", "-o", "x", "book.txt"}, "unknown export format 'pdf'"},
      {{"--export=epub", "book.txt"}, "--export needs where the exports go"},
      {{"--export=epub,dtbook", "-o", "x", "book.txt"}, "-o names one file, but --export names 2 formats"},
      {{"--export=epub", "-o", "x", "book.txt", "more.txt"}, "-o names the export of one source"},
      {{"--export=epub", "--fix", "-o", "x", "book.txt"}, "writes no repaired copy"},
      {{"--export=epub", "--in-place", "book.txt"}, "--in-place does not go with --export"},
      {{"--export=epub", "--output-dir=o", "--backup=.b", "book.txt"}, "--backup does not go with --export"},
      {{"--export=epub", "--diff", "-o", "x", "book.txt"}, "--diff does not go with --export"},
      {{"--no-repair", "book.txt"}, "--no-repair acts on an export"},
      {{"--export=epub", "--lang=no such", "-o", "x", "book.txt"}, "--lang needs a language tag"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("book.txt", kClean);
    ToolResult result = box.run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_TRUE(holds(result.err, c.message)) << result.err;
    // A refusal must come before anything is written: not even an output file or a backup may
    // appear beside the source.
    EXPECT_EQ(box.files(), std::vector<std::string>{"book.txt"}) << c.message;
  }
}

}  // namespace
}  // namespace icaddlint::testing
