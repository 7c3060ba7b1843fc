/*
 * Runs the built tool as a separate program and checks its classic command line from the outside.
 * A typical test makes a Sandbox, writes the input files, runs the tool with a list of arguments,
 * then compares the exit status, both output streams and the files left behind. Status 2 stands
 * for a run that was refused or could not open a file, 1 for counted errors and 0 for none. The
 * expected usage text and tag listing are built by helpers here, so a change of wording in the
 * tool has to be made in them as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

// Shared input for tests that care about where output goes or whether the source survives. None of
// them expects an exact status of 0 or 1 from it.
const char* const kTaggedText = "<h1>Title</h1>\n<para>Text.</para>\n";

// Puts the name in three places and ends without a newline, so the caller must supply whatever
// follows the last option line.
std::string usageText(const std::string& name) {
  return "\nFormat is as follows:\n" + name + " [source file] {reporting file}" +
         "\n     This just checks the source file" + "\n\n" + name +
         " [source file] [target file] {reporting file} /f" +
         "\n     This creates a new file which is a fixed version of the source file." + "\n\n" + name +
         " ? <Enter> for a list of tags" + "\n\n -- options available when fixing with /f" +
         "\n/h -- fix high bit characters from a PC" + "\n/m -- fix high bit characters from a Macintosh" +
         "\n/g -- run Global Replace (using IMPROVE.RUL) to repair the target file" +
         "\n/a -- don't strip off attributes of paired tags in the target file" +
         "\n/c -- the input file contains soft returns" +
         "\n/p -- insert the <para> tag for unlabeled paragraphs";
}

// The full text is compared, with the tool's path as the program name, whereas --help must show
// the bare name. The empty file list proves that a run without arguments creates nothing.
TEST(CommandLine, NoArgumentGivesTheUsageTextOnStandardError) {
  Sandbox box;
  ToolResult result = box.run({});
  EXPECT_EQ(result.status, 2);
  // The classic usage, then where the modern form is explained.
  EXPECT_EQ(result.err, usageText(toolPath()) +
                            "\n\nicaddlint --help shows the modern command line, with every option.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(box.files().empty());
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  Sandbox box;
  ToolResult help = box.run({"--help"});
  EXPECT_EQ(help.status, 0);
  // The program is named as users call it, not by its path.
  EXPECT_EQ(help.out.rfind("Usage: icaddlint [OPTION]... SOURCE...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find(toolPath()), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  // -h: the common options, in at most 25 lines, and where to read more.
  ToolResult brief = box.run({"-h"});
  EXPECT_EQ(brief.status, 0);
  std::size_t lines = 0;
  // The comparison adds 1 for each newline and 0 for any other character.
  for (char c : brief.out) lines += c == '\n';
  EXPECT_LE(lines, 25u) << brief.out;
  // Doubling the brief count avoids a rounded division: a brief help of 25 lines needs a full help
  // of at least 51.
  EXPECT_LT(lines * 2, static_cast<std::size_t>(std::count(help.out.begin(), help.out.end(), '\n')));
  for (const char* part : {"Usage: icaddlint ", "--format=FORMAT", "--fix", "--encoding=NAME",
                           "icaddlint --help", "man icaddlint"})
    EXPECT_NE(brief.out.find(part), std::string::npos) << part << "\n" << brief.out;
  EXPECT_EQ(brief.out.find(toolPath()), std::string::npos) << brief.out;
  ToolResult version = box.run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // that leaves the version number open.
  EXPECT_EQ(version.out.rfind("icaddlint ", 0), 0u) << version.out;
}

// The blanks are part of the expected output: the tag column is padded to 12 characters, and
// several descriptions end in three spaces. An editor that trims trailing blanks inside these
// strings would break the comparison.
std::string expectedListing() {
  const char* const lines[] = {
      "<para>      part of zone 1   ",
      "<it>        ",
      "<b>         ",
      "<lit>       ",
      "<other>     ",
      "<litem>     must be inside of tag <list>",
      "<lhead>     must be inside of tag <list>",
      "<list>      part of zone 1   ",
      "<h1>        part of zone 1   ",
      "<h2>        part of zone 1   ",
      "<h3>        part of zone 1   ",
      "<h4>        part of zone 1   ",
      "<h5>        part of zone 1   ",
      "<h6>        part of zone 1   ",
      "<toc>       part of zone 2   ",
      "<toc1>      part of zone 2   ",
      "<toc2>      part of zone 2   ",
      "<toc3>      part of zone 2   ",
      "<toc4>      part of zone 2   ",
      "<toc5>      part of zone 2   ",
      "<toc6>      part of zone 2   ",
      "<term>      ",
      "<au>        ",
      "<box>       ",
      "<note>      ",
      "<bq>        ",
      "<fig>       ",
      "<fn>        ",
      "<lang>      ",
      "<ti>        ",
      "<pp>        ",
      "<anchor>    no end tag required (i.e. not a paired tag)   ",
      "<ipp>       no end tag required (i.e. not a paired tag)   ",
      "<xref>      no end tag required (i.e. not a paired tag)   ",
  };
  std::string listing = "\nICADD/Texas Tags are as follows:\n";
  // The newline goes before each entry, which leaves an empty line under the heading and no
  // newline after the last tag.
  for (const char* line : lines) listing += std::string("\n") + line;
  return dos(listing);
}

TEST(CommandLine, QuestionMarkListsTheTagsWithoutOpeningTheSource) {
  Sandbox box;
  ToolResult result = box.run({"?"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expectedListing());

  // "?" anywhere in the first argument; the listing goes to a reporting file.
  result = box.run({"what?.txt", "tags.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(box.read("tags.txt"), expectedListing());
  // The name "what?.txt" was never written to the sandbox, so the run succeeds without a source
  // and must not create one either.
  EXPECT_EQ(box.files(), std::vector<std::string>{"tags.txt"});
}

// The cases fit a count of arguments minus option letters. With "in.txt out.txt rep.txt /f" that
// is 4 - 1 = 3, so argument 3 takes the report; with "/f/g" it is 4 - 2 = 2, and rep.txt is
// ignored.
TEST(CommandLine, FileRolesFollowThePositions) {
  struct Case {
    std::vector<std::string> args;
    const char* reportFile;  // null: the report is on standard output
    const char* unused;      // a name that must not be created
  };
  const Case cases[] = {
      {{"in.txt"}, nullptr, nullptr},
      {{"in.txt", "rep.txt"}, "rep.txt", nullptr},
      {{"in.txt", "out.txt", "/f"}, nullptr, nullptr},
      {{"in.txt", "out.txt", "rep.txt", "/f"}, "rep.txt", nullptr},
      // Places count, not names: the reporting file's place holds an option.
      {{"in.txt", "out.txt", "/f", "rep.txt"}, nullptr, "rep.txt"},
      // Two options in one argument count twice: the third name is not used.
      {{"in.txt", "out.txt", "rep.txt", "/f/g"}, nullptr, "rep.txt"},
      // The target is argument 2 whatever the options count.
      {{"in.txt", "out.txt", "/f/p"}, nullptr, nullptr},
      // An argument of options is never a file name.
      {{"in.txt", "/p"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A new sandbox for each case keeps a rep.txt from an earlier case from satisfying or failing
    // a later one.
    Sandbox box;
    box.write("in.txt", kTaggedText);
    box.write("cleancr.rul", "");
    box.write("improve.rul", "");
    ToolResult result = box.run(c.args);
    std::string context = ::testing::PrintToString(c.args);
    // Findings in the text may give 0 or 1, which does not matter here; only a refused run would
    // make the case meaningless.
    EXPECT_NE(result.status, 2) << context << result.err;
    std::string report = c.reportFile != nullptr ? box.read(c.reportFile) : result.out;
    EXPECT_NE(report.find("Patterns of Tag Usage"), std::string::npos) << context;
    if (c.reportFile != nullptr) {
      // A report sent to a file must not be repeated on standard output.
      EXPECT_EQ(result.out, "") << context;
    }
    if (c.unused != nullptr) {
      EXPECT_FALSE(box.exists(c.unused)) << context;
    }
    EXPECT_EQ(box.read("in.txt"), kTaggedText) << context;
  }
}

// The option must not be taken for the missing target name, so the source stays the only file.
TEST(CommandLine, FixRunWithoutTargetIsRefused) {
  Sandbox box;
  box.write("in.txt", kTaggedText);
  ToolResult result = box.run({"in.txt", "/f"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("target"), std::string::npos);
  EXPECT_EQ(box.files(), std::vector<std::string>{"in.txt"});
}

// Covers the source named again as target or report, directly, through "./" or through a link, and
// also a target and report that are one file. In the last case new.txt does not exist yet, so the
// clash has to be found from the paths, not from an existing file.
TEST(CommandLine, NeverWritesOverTheSource) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"in.txt", "in.txt"}},
      {{"in.txt", "./in.txt", "/f"}},
      {{"in.txt", "link.txt", "/f"}},
      {{"in.txt", "out.txt", "in.txt", "/f"}},
      {{"in.txt", "out.txt", "out.txt", "/f"}},
      {{"in.txt", "new.txt", "sub/../new.txt", "/f"}},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("in.txt", kTaggedText);
    fs::create_directory(box.path("sub"));
    // The link's text is relative to the folder holding the link, so it leads to the in.txt of
    // this sandbox.
    fs::create_symlink("in.txt", box.path("link.txt"));
    ToolResult result = box.run(c.args);
    std::string context = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 2) << context;
    EXPECT_NE(result.err.find("icaddlint: "), std::string::npos) << context;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_EQ(box.read("in.txt"), kTaggedText) << context;
    // An unchanged listing shows that the refusal comes before any output file is created, even
    // where one of the names was usable.
    EXPECT_EQ(box.files(), (std::vector<std::string>{"in.txt", "link.txt", "sub"})) << context;
  }
}

// A folder in place of a file must fail just as a missing path does. The messages are compared
// whole, and only the one for the source begins with a newline.
TEST(CommandLine, FilesThatCannotBeOpened) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"missing.txt"}, "\nCannot open file.\n"},
      {{"sub"}, "\nCannot open file.\n"},
      {{"in.txt", "nodir/rep.txt"}, "Cannot open reporting file.\n"},
      {{"in.txt", "nodir/out.txt", "/f"}, "Cannot open target file.\n"},
      {{"in.txt", "sub", "/f"}, "Cannot open target file.\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("in.txt", kTaggedText);
    fs::create_directory(box.path("sub"));
    ToolResult result = box.run(c.args);
    std::string context = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 2) << context;
    EXPECT_EQ(result.err, c.err) << context;
    EXPECT_EQ(result.out, "") << context;
    // The valid in.txt must not lead to a partial result when an output cannot be opened.
    EXPECT_EQ(box.files(), (std::vector<std::string>{"in.txt", "sub"})) << context;
  }
}

TEST(CommandLine, ExitStatusTellsWhetherErrorsWereCounted) {
  Sandbox box;
  // The paragraph line is 113 characters long, 100 letters and 13 of tags. The faulty text below
  // opens a second paragraph before closing the first.
  box.write("clean.txt", "<h1>Title</h1>\n<para>" + std::string(100, 'x') + "</para>\n");
  box.write("faulty.txt", "<para>x<para>y</para>\n");
  ToolResult clean = box.run({"clean.txt"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find(dos("\n\n **** TOTAL ERRORS DETECTED = 0\n")), std::string::npos);
  EXPECT_EQ(box.run({"faulty.txt"}).status, 1);
}

TEST(CommandLine, FixRunWritesTheTitleOfBothTools) {
  Sandbox box;
  box.write("in.txt", kTaggedText);
  box.write("cleancr.rul", "");
  ToolResult result = box.run({"in.txt", "out.txt", "/f"});
  // Position 0 means nothing may be printed before the checker's title. The next two searches tie
  // the fixer's title directly to the line after it and the usage table to the end of that title,
  // leaving the text between name and description unchecked.
  EXPECT_EQ(result.out.find(dos("\n\nicaddlint ")), 0u);
  EXPECT_NE(result.out.find(" -- ICADD/Texas tag checker" + dos("\nicaddlint ")), std::string::npos);
  EXPECT_NE(result.out.find(" -- ICADD/Texas tag fixer" +
                            dos("\n\n--------------- Patterns of Tag Usage ---------------")),
            std::string::npos);
}

}  // namespace
}  // namespace icaddlint::testing

namespace icaddlint::testing {
namespace {

// With /g the shipped IMPROVE.RUL rewrites HTML markup before the check, and
// the shipped cleancr.rul tidies the repaired copy; no scratch file is left.
TEST(CommandLine, GlobalReplaceUsesTheShippedRuleFiles) {
  // No rule files are written here, unlike in the tests above, and the final listing shows none in
  // the sandbox, so the tool has to find the shipped ones elsewhere.
  Sandbox box;
  box.write("in.txt", "<h1>Title</h1>\n<P>One <em>two</em></p>\n");
  ToolResult check = box.run({"in.txt", "/g"});
  EXPECT_EQ(check.err, "");
  // The uppercase <P> with its lowercase end tag must count as one <para>, and <em> as one <it>.
  EXPECT_NE(check.out.find("Legal Tag <para> occurs 1 times"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Legal Tag <it> occurs 1 times"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("Not legal"), std::string::npos) << check.out;

  box.write("blank.txt", "<h1>Title</h1>\n   \n<p>Text</p>\n");
  ToolResult fix = box.run({"blank.txt", "out.txt", "/f", "/g", "/p"});
  EXPECT_EQ(withoutRepairNote(fix.err), "");
  // The line of blanks got a paragraph of its own, which the clean-up drops.
  EXPECT_EQ(box.read("out.txt"), dos("<h1>Title</h1>\n\n<para>Text</para>\n"));
  // Here in.txt is left over from the first run; the fix run itself may add only out.txt.
  EXPECT_EQ(box.files(), (std::vector<std::string>{"blank.txt", "in.txt", "out.txt"}));
}

}  // namespace
}  // namespace icaddlint::testing
