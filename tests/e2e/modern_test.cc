#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const std::string kStructureFaults =
    "<h1>Chapter</h1>\r\n"
    "<para>First <b>bold</para>\r\n"
    "<list>\r\n<litem>one\r\n</list>\r\n"
    "</it>\r\n";

const std::string kCharacterFaults =
    "<h1>Caf\x82</h1>\r\n"
    "<para>a > b & c <foo>x</foo> \x1b \x82 = </para>\r\n"
    "<para><bar> d > e</para>\r\n";

// The modern form asks for the same run as the classic one, and gets the
// same report, target and status.
TEST(ModernForm, RunsAsTheClassicForm) {
  Sandbox box;
  box.write("in.txt", kStructureFaults);
  ToolResult classic = box.run({"in.txt", "c.txt", "c.rep", "/f", "/p"});
  ToolResult modern =
      box.run({"--fix", "--repair=classic", "-o", "m.txt", "--report=m.rep", "--paragraphs", "in.txt"});
  // The copy keeps only guesses about the whole file: warnings of the
  // modern form, which --max-warnings=0 counts as the classic form does.
  EXPECT_EQ(classic.status, 1);
  EXPECT_EQ(modern.status, 0);
  EXPECT_EQ(box.run({"--fix", "--repair=classic", "-o", "m.txt", "--report=m.rep", "--paragraphs",
                     "--max-warnings=0", "in.txt"})
                .status,
            classic.status);
  EXPECT_EQ(box.read("m.txt"), box.read("c.txt"));
  EXPECT_EQ(box.read("m.rep"), box.read("c.rep"));
  ToolResult check = box.run({"--check", "in.txt"});
  EXPECT_EQ(check.out, box.run({"in.txt"}).out);
  EXPECT_EQ(check.status, 1);
  ToolResult list = box.run({"--list-tags"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, box.run({"?"}).out);
}

TEST(ModernForm, UsageErrorsWriteNothing) {
  Sandbox box;
  box.write("in.txt", kStructureFaults);
  const std::vector<std::vector<std::string>> lines = {
      {"--frobnicate", "in.txt"},
      {"--fix", "in.txt"},
      {"in.txt", "out.txt", "rep.txt", "/f", "--format=json"},
      {"--format=xml", "in.txt"},
      {"--check"},
  };
  for (const auto& args : lines) {
    ToolResult result = box.run(args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("icaddlint: ", 0), 0u) << result.err;
    EXPECT_EQ(box.files(), std::vector<std::string>{"in.txt"}) << args[0];
  }
}

TEST(ModernForm, HelpAndVersion) {
  Sandbox box;
  ToolResult help = box.run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--fix", "--format=FORMAT", "--report=FILE", "--list-tags", "Exit status", "--recursive", "--ext=EXT",
        "--output-dir=DIR", "--in-place", "--backup=SUFFIX", "--line-ends=WHICH", "--jobs=N",
        "--disable=RULE", "--quiet", "--no-progress", "--check", "'?'"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  ToolResult version = box.run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("icaddlint ", 0), 0u);
}

struct GnuLine {
  std::string file;
  long line = 0;
  long column = 0;
  std::string severity;
  std::string rule;
};

std::vector<GnuLine> gnuLines(const std::string& out) {
  std::vector<GnuLine> lines;
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    GnuLine line;
    std::size_t a = text.find(':');
    std::size_t b = text.find(':', a + 1);
    std::size_t c = text.find(':', b + 1);
    std::size_t d = text.find(':', c + 1);
    EXPECT_NE(d, std::string::npos) << text;
    if (d == std::string::npos) continue;
    line.file = text.substr(0, a);
    line.line = std::stol(text.substr(a + 1, b - a - 1));
    line.column = std::stol(text.substr(b + 1, c - b - 1));
    line.severity = text.substr(c + 2, d - c - 2);
    std::size_t open = text.rfind(" [");
    EXPECT_EQ(text.back(), ']') << text;
    line.rule = text.substr(open + 2, text.size() - open - 3);
    lines.push_back(line);
  }
  return lines;
}

// What character a finding of each rule names.
char namedCharacter(const std::string& rule, char found) {
  if (rule == "high-bit-character") return static_cast<char>(found & 0x80 ? found : 0);
  if (rule == "control-character" || rule == "escape-character") return '\x1b';
  if (rule == "markup-residue") return '=';
  if (rule == "stray-ampersand") return '&';
  if (rule == "stray-greater-than") return '>';
  return '<';  // a tag, from its "<"
}

// Each gnu line points at the character its finding names (a tag at its
// "<"), in the source as an editor shows it, also where /h and /m translate
// the stream.
TEST(ModernForm, GnuLinesPointAtTheirCharacters) {
  struct Case {
    std::string bytes;
    std::vector<std::string> options;
    bool carriageReturnEndsLine;
  };
  std::string mac = kStructureFaults;
  for (std::size_t at; (at = mac.find("\r\n")) != std::string::npos;) mac.erase(at + 1, 1);
  const Case cases[] = {
      {kStructureFaults, {}, false},
      {kCharacterFaults, {}, false},
      {kCharacterFaults, {"/h"}, false},
      {kStructureFaults + kCharacterFaults, {"--encoding=cp437"}, false},
      {mac + "<para>\xa5 </b></para>\r", {"/m"}, true},
      // Attributes are read past without being counted in the classic
      // positions; the places are still the source's.
      {"<h1 class=\"a\nb\">T</h1>\n<para id=p1>x </b> > \x82 <foo bar=1> y</para>\n<para id=2>", {}, false},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("in.txt", c.bytes);
    std::vector<std::string> args = {"--format=gnu", "--column-unit=byte", "in.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult result = box.run(args);
    EXPECT_EQ(result.status, 1);
    std::vector<GnuLine> lines = gnuLines(result.out);
    EXPECT_FALSE(lines.empty());
    for (const GnuLine& line : lines) {
      EXPECT_EQ(line.file, "in.txt");
      if (line.severity == "note" || (line.line == 1 && line.column == 1)) continue;
      char found = byteAt(c.bytes, line.line, line.column, c.carriageReturnEndsLine);
      if (line.rule == "high-bit-character") {
        EXPECT_NE(found & 0x80, 0) << line.rule << " at " << line.line << ":" << line.column;
      } else {
        EXPECT_EQ(found, namedCharacter(line.rule, found))
            << line.rule << " at " << line.line << ":" << line.column;
      }
    }
  }
}

std::string sourceDir() { return std::getenv("ICADDLINT_SOURCE_DIR"); }

// Debian's python3 with jsonschema over a document: the validator prints one
// line per SARIF result.
ToolResult validate(const Sandbox& box, const std::string& schema, const std::string& document) {
  return box.runProgram("/usr/bin/python3",
                        {"python3", sourceDir() + "/tests/render/validate.py", schema, box.path(document)});
}

// Real runs of a clean file, one with structure faults and one with
// character faults and unknown tags, as JSON and SARIF: each document is
// valid by its schema, and SARIF has one result per finding occurrence.
TEST(ModernForm, JsonAndSarifOfRealRunsAreValid) {
  const std::string clean = "<h1>Title</h1>\r\n<para>" + std::string(100, 'a') + "</para>\r\n";
  const std::pair<const char*, std::string> files[] = {
      {"clean.txt", clean}, {"structure.txt", kStructureFaults}, {"characters.txt", kCharacterFaults}};
  for (const auto& [name, bytes] : files) {
    Sandbox box;
    box.write(name, bytes);
    ToolResult json = box.run({"--format=json", "--report=report.json", name});
    EXPECT_EQ(json.status, std::string(name) == "clean.txt" ? 0 : 1) << name << json.err;
    ToolResult valid = validate(box, sourceDir() + "/schemas/icaddlint-report.schema.json", "report.json");
    EXPECT_EQ(valid.status, 0) << name << valid.err;
    ToolResult sarif = box.run({"--format=sarif", name, "--report", "report.sarif"});
    EXPECT_EQ(sarif.status, json.status);
    valid = validate(box, sourceDir() + "/tests/render/data/sarif-schema-2.1.0.json", "report.sarif");
    EXPECT_EQ(valid.status, 0) << name << valid.err;
    ToolResult gnu = box.run({"--format=gnu", name});
    std::size_t results = 0;
    for (char c : valid.out) results += c == '\n';
    std::size_t lines = 0;
    for (char c : gnu.out) lines += c == '\n';
    EXPECT_EQ(results, lines) << name << "\n" << valid.out << "\n" << gnu.out;
    if (std::string(name) == "clean.txt") {
      EXPECT_EQ(gnu.out, "");
    }
  }
}

// Code scanning takes the SARIF as it is: the SARIF Multitool, run with
// GitHub Advanced Security's rules, finds no error and no warning in the
// reports of real runs, a fix run and a walk among them.
TEST(ModernForm, SarifPassesCodeScanningRules) {
  std::string tool = sourceDir() + "/tests/web/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool";
  if (::access(tool.c_str(), F_OK) != 0)
    GTEST_SKIP() << "the SARIF Multitool is not installed (bash scripts/deps.sh --tests)";
  // npm may leave out the package's own step that marks it executable.
  if (::access(tool.c_str(), X_OK) != 0) ::chmod(tool.c_str(), 0755);
  Sandbox box;
  box.write("clean.txt", "<h1>Title</h1>\r\n<para>" + std::string(100, 'a') + "</para>\r\n");
  box.write("structure.txt", kStructureFaults);
  box.write("characters.txt", kCharacterFaults);
  std::filesystem::create_directories(box.path("book"));
  box.write("book/a.txt", kStructureFaults);
  const std::vector<std::vector<std::string>> runs = {
      {"--format=sarif", "--report=r.sarif", "clean.txt", "structure.txt", "characters.txt"},
      {"--format=sarif", "--report=r.sarif", "-r", "."},
      {"--fix", "--format=sarif", "--report=r.sarif", "-o", "fixed.txt", "structure.txt"},
  };
  for (const std::vector<std::string>& run : runs) {
    ToolResult made = box.run(run);
    ASSERT_NE(made.status, 2) << made.err;
    ToolResult checked = box.runProgram(tool, {tool, "validate", "--rule-kind", "Sarif;Ghas", "r.sarif"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    std::istringstream lines(checked.out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.find(": error ") == std::string::npos && line.find(": warning ") == std::string::npos)
          << ::testing::PrintToString(run) << "\n"
          << line;
  }
}

// The fix run's formats describe the source, as its classic report does,
// and the target is the classic one.
TEST(ModernForm, AFixRunRendersItsFindings) {
  Sandbox box;
  box.write("in.txt", kStructureFaults);
  ToolResult classic = box.run({"in.txt", "c.txt", "c.rep", "/f"});
  ToolResult gnu = box.run({"--fix", "--repair=classic", "-o", "g.txt", "--format=gnu", "in.txt"});
  EXPECT_EQ(gnu.status, 0);  // only warnings remain in the copy
  EXPECT_EQ(box.read("g.txt"), box.read("c.txt"));
  EXPECT_EQ(gnu.out.find("[tag-not-started]"), std::string::npos) << gnu.out;
  EXPECT_NE(gnu.out.find("in.txt:1:1: warning: "), std::string::npos) << gnu.out;
}

// The modern form refuses a word-processor file with advice of today, and
// -q in the text format writes the findings' lines alone.
TEST(ModernForm, RefusalsAndQuietReportsSpeakToTodaysUsers) {
  Sandbox box;
  box.write("letter.rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\\f0 <para>Hello</para>\\par }\n");
  ToolResult modern = box.run({"--check", "letter.rtf"});
  EXPECT_EQ(modern.status, 2);
  EXPECT_EQ(
      modern.err,
      "icaddlint: letter.rtf: is a MicroSoft RTF file, not plain text; open it in Word or LibreOffice Writer "
      "and save it as \"Plain Text (.txt)\", or convert it with: libreoffice --headless --convert-to txt "
      "letter.rtf\n");
  ToolResult classic = box.run({"letter.rtf"});
  EXPECT_NE(classic.err.find("Word for Word software from Mastersoft"), std::string::npos) << classic.err;

  box.write("in.txt", "<para>One <para>two</para>\n");
  ToolResult quiet = box.run({"-q", "in.txt"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out.find("ICADD/Texas tag checker"), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.find("TOTAL ERRORS"), std::string::npos) << quiet.out;
  EXPECT_EQ(
      quiet.out.rfind("*** Tag <para> started at position 6 (line 1) and at position 16 (line 1)\r\n", 0), 0u)
      << quiet.out;
  EXPECT_EQ(quiet.out.find("\r\n\r\n"), std::string::npos) << quiet.out;
}

// A classic line with a modern option is refused with its modern form,
// which makes the same copy and report as the classic line.
TEST(ModernForm, TheSuggestedModernLineIsTheClassicRun) {
  Sandbox box;
  box.write("in.txt", kStructureFaults + kCharacterFaults);
  ToolResult mixed = box.run({"in.txt", "m.txt", "m.rep", "/f", "/p", "--format=text"});
  EXPECT_EQ(mixed.status, 2);
  const std::string lead = "write it in the modern form: icaddlint ";
  std::size_t at = mixed.err.find(lead);
  ASSERT_NE(at, std::string::npos) << mixed.err;
  std::string line = mixed.err.substr(at + lead.size(), mixed.err.find("; see", at) - at - lead.size());
  std::vector<std::string> args;
  std::istringstream words(line);
  for (std::string word; words >> word;) args.push_back(word);
  ToolResult modern = box.run(args);
  ToolResult classic = box.run({"in.txt", "c.txt", "c.rep", "/f", "/p"});
  EXPECT_EQ(modern.status, classic.status) << line;
  EXPECT_EQ(box.read("m.txt"), box.read("c.txt")) << line;
  EXPECT_EQ(box.read("m.rep"), box.read("c.rep")) << line;
}

// The gnu lines count columns as --column-unit says: display columns by
// default, bytes, or characters.
TEST(ModernForm, GnuColumnsInTheUnitAsked) {
  Sandbox box;
  box.write("in.txt", "<h1>T</h1>\n<para>\tcaf\xC3\xA9 > x</para>\n");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "in.txt:2:14: error: "},
      {{"--column-unit=display"}, "in.txt:2:14: error: "},
      {{"--column-unit=byte"}, "in.txt:2:14: error: "},
      {{"--column-unit=char"}, "in.txt:2:13: error: "},
  };
  for (const auto& [options, line] : cases) {
    std::vector<std::string> args{"--format=gnu"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("in.txt");
    ToolResult gnu = box.run(args);
    EXPECT_EQ(gnu.out.rfind(line, 0), 0u) << ::testing::PrintToString(options) << "\n" << gnu.out;
  }
}

// The modern exit status counts errors; warnings count only past
// --max-warnings. The classic form counts as it always has.
TEST(Severities, ExitStatusesOfCleanWarnedAndFaultyFiles) {
  const std::string excerpt = "<para>A short excerpt.</para>\n<para>Two lines, no heading.</para>\n";
  const std::string faulty = "<para>One <para>two</para>\n";
  const struct {
    const char* name;
    const std::string& text;
    std::vector<std::string> options;
    int modern;
    int classic;
  } cases[] = {
      {"excerpt", excerpt, {}, 0, 1},
      {"excerpt", excerpt, {"--max-warnings=0"}, 1, 1},
      {"excerpt", excerpt, {"--max-warnings=2"}, 0, 1},
      {"excerpt", excerpt, {"--max-warnings", "1"}, 1, 1},
      {"faulty", faulty, {}, 1, 1},
      {"faulty", faulty, {"--max-warnings=100"}, 1, 1},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.write("in.txt", c.text);
    std::vector<std::string> args{"--format=gnu"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.txt");
    ToolResult modern = box.run(args);
    std::string context = std::string(c.name) + " " + ::testing::PrintToString(c.options);
    EXPECT_EQ(modern.status, c.modern) << context << "\n" << modern.out << modern.err;
    EXPECT_EQ(box.run({"in.txt"}).status, c.classic) << context;
  }
  // The excerpt's guesses are warnings: short lines, no heading tags.
  Sandbox box;
  box.write("in.txt", excerpt);
  ToolResult gnu = box.run({"--format=gnu", "in.txt"});
  EXPECT_NE(gnu.out.find("in.txt:1:1: warning: "), std::string::npos) << gnu.out;
  EXPECT_NE(gnu.out.find("[short-lines]"), std::string::npos) << gnu.out;
  EXPECT_NE(gnu.out.find("[no-heading-tags]"), std::string::npos) << gnu.out;
  EXPECT_EQ(gnu.out.find(": error: "), std::string::npos) << gnu.out;
  for (const char* bad : {"--max-warnings=-1", "--max-warnings=x", "--max-warnings="}) {
    ToolResult refused = box.run({bad, "in.txt"});
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_NE(refused.err.find("--max-warnings needs a count"), std::string::npos) << refused.err;
  }
}

// JSON says of each finding whether the classic report counts it, and
// totals the classic count: the classic total follows from the JSON report.
TEST(Severities, TheClassicTotalFollowsFromTheJsonReport) {
  Sandbox box;
  box.write("in.txt", kStructureFaults + kCharacterFaults + "<para>a <" + std::string(70, 'b') + "</para>\n");
  ToolResult classic = box.run({"in.txt"});
  std::size_t at = classic.out.find("TOTAL ERRORS DETECTED = ");
  ASSERT_NE(at, std::string::npos) << classic.out;
  std::string total = classic.out.substr(at + 24, classic.out.find('\r', at) - at - 24);
  ToolResult json = box.run({"--format=json", "--encoding=bytes", "in.txt"});
  EXPECT_NE(json.out.find("\"classicErrors\": " + total + "}"), std::string::npos) << total << json.out;
  std::size_t counted = 0;
  for (std::size_t k = 0; (k = json.out.find("\"classicError\": true", k)) != std::string::npos; ++k)
    ++counted;
  EXPECT_EQ(std::to_string(counted), total);
  // An unterminated tag is an error of the modern form that the classic
  // total leaves out.
  EXPECT_NE(json.out.find("\"ruleId\": \"unterminated-tag\",\n          \"severity\": \"error\",\n          "
                          "\"classicError\": false"),
            std::string::npos)
      << json.out;
}

}  // namespace
}  // namespace icaddlint::testing
