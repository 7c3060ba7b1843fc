// The explanation of every rule: its example of the fault is flagged with
// the rule by a whole run, its repair is not, and every form of it (the
// --explain text, the manual page, Markdown) is made from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/memory_system.h"
#include "findings/rule_explanations.h"
#include "render/explanation.h"

namespace icaddlint {
namespace {

// The tests need ICADDLINT_SOURCE_DIR set to the root of the source tree, because rules/ and man/
// are read from below it.
std::string sourceDir() { return std::getenv("ICADDLINT_SOURCE_DIR"); }

// Binary mode keeps line ends as they are for exact comparison. A file that can't be opened yields
// an empty string, not an error.
std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A whole run in memory over one file, with the shipped rule files.
Outcome runOn(std::string_view source, const std::vector<std::string>& arguments) {
  testing::MemorySystem world;
  world.files["example.txt"] = std::string(source);
  world.files["IMPROVE.RUL"] = fileText(sourceDir() + "/rules/IMPROVE.RUL");
  world.files["cleancr.rul"] = fileText(sourceDir() + "/rules/cleancr.rul");
  std::vector<std::string> args = {"icaddlint"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  int status = runIcaddlint(args, world);
  return {status, world.out.contents(), world.err.contents()};
}

// Splits at whitespace without regard to quotes, so a single option can't contain a space; an
// empty string gives no words.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> split;
  std::istringstream in(text);
  for (std::string word; in >> word;) split.push_back(word);
  return split;
}

// Whether a check of the bytes with the example's options finds the rule.
bool flags(Rule rule, std::string_view bytes, std::string& report) {
  std::vector<std::string> args = words(ruleExplanation(rule).exampleOptions);
  // The file name must be the one under which runOn stores the source.
  args.insert(args.end(), {"--format=json", "example.txt"});
  Outcome run = runOn(bytes, args);
  // The report serves only failure messages: the error output, then the JSON lines that name a
  // rule.
  report = run.err;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"ruleId\"") != std::string::npos) report += line + "\n";
  // A refused run lists no findings, so without this check a repair with bad options would pass as
  // not flagged.
  EXPECT_NE(run.status, 2) << ruleInfo(rule).id << ": " << run.err;
  // The closing quote is part of the search, so an id that merely begins with this one doesn't
  // match.
  return run.out.find(std::string("\"ruleId\": \"") + ruleInfo(rule).id + "\"") != std::string::npos;
}

TEST(Explanation, EveryExampleIsFlaggedAndItsRepairIsNot) {
  // Walks the rule numbers from 0 to kRuleCount - 1, so a rule added to that range needs a working
  // example, or this test fails.
  for (int r = 0; r < kRuleCount; ++r) {
    auto rule = static_cast<Rule>(r);
    const RuleExplanation& e = ruleExplanation(rule);
    SCOPED_TRACE(ruleInfo(rule).id);
    std::string report;
    EXPECT_TRUE(flags(rule, e.fault, report)) << "the fault is not flagged:\n" << report;
    EXPECT_FALSE(flags(rule, e.repair, report)) << "the repair is flagged:\n" << report;
    EXPECT_NE(e.fault, e.repair);
  }
}

TEST(Explanation, ExplainPrintsEveryPartForEveryRule) {
  for (int r = 0; r < kRuleCount; ++r) {
    auto rule = static_cast<Rule>(r);
    const RuleExplanation& e = ruleExplanation(rule);
    const char* id = ruleInfo(rule).id;
    SCOPED_TRACE(id);
    Outcome run = runOn("", {"--explain", id});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, explanationText(rule));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(run.out.rfind(std::string(id) + " (", 0), 0u) << run.out;
    for (const char* part :
         {"What it means:", "Why it matters", "flags this file:", "repaired:", "By hand: "})
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    for (const char* text : {e.meaning, e.why, e.byHand}) EXPECT_GT(std::string(text).size(), 10u);
    // The fault may hold bytes that can't be printed, so its visible form is compared. Only its
    // first line is looked for, indented by four spaces; if it has no newline, substr takes the
    // whole text.
    std::string shown = visibleExample(e.fault);
    EXPECT_NE(run.out.find("    " + shown.substr(0, shown.find('\n')) + "\n"), std::string::npos) << run.out;
    // The id may be given as the next argument or after '='; both must print the same.
    EXPECT_EQ(runOn("", {"--explain=" + std::string(id)}).out, run.out);
  }
}

TEST(Explanation, UnknownRuleIdSaysWhereTheIdsAre) {
  // A near miss, an empty id and a real id in capitals: ids are matched by exact case, and all
  // three are refused with status 2 and nothing on standard output.
  for (const char* id : {"tag-started-thrice", "", "TAG-STARTED-TWICE"}) {
    Outcome run = runOn("", {"--explain=" + std::string(id)});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::string refusal = "'";
    refusal.append(id).append("' is not a rule id");
    EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("man icaddlint"), std::string::npos) << run.err;
  }
  EXPECT_NE(runOn("", {"--explain=tag-started-thrice"}).err.find("(did you mean tag-started-twice?)"),
            std::string::npos);
  EXPECT_NE(runOn("", {"--explain=TAG-STARTED-TWICE"}).err.find("(did you mean tag-started-twice?)"),
            std::string::npos);
  // Too far from any id for a suggestion, unlike the misspelling and the capitals above.
  EXPECT_EQ(runOn("", {"--explain=spelling"}).err.find("did you mean"), std::string::npos);
  Outcome missing = runOn("", {"--explain"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("'--explain' needs a value"), std::string::npos) << missing.err;
}

TEST(Explanation, ExamplesShowBytesThatAreNoCharacters) {
  // The lone byte E9 is escaped, while C3 A9 is a valid UTF-8 pair and stays. The carriage return
  // and the byte 07 are escaped; the line feed and the tab are kept.
  EXPECT_EQ(visibleExample("caf\xE9\r\n\x07\tx\xC3\xA9"), "caf\\xE9\\r\n\\x07\tx\xC3\xA9");
  // The length is given because the zero byte would otherwise end the string after "a".
  EXPECT_EQ(visibleExample(std::string_view("a\0b", 3)), "a\\x00b");
  // A byte order mark is valid UTF-8 but invisible, so its three bytes are spelled out.
  EXPECT_EQ(visibleExample("\xEF\xBB\xBF<para>"), "\\xEF\\xBB\\xBF<para>");
  // FF FE makes the rest little-endian UTF-16. The pair 00 D8 is the unit D800, a surrogate
  // without its partner, so it is escaped; the thirteenth byte, 41, has no second half and is
  // shown as a single byte.
  EXPECT_EQ(visibleExample(std::string_view("\xFF\xFE<\0p\0>\0\0\xD8\n\0\x41", 13)),
            "\\uFEFF<p>\\uD800\n\\x41");
}

TEST(Explanation, MarkdownQuotesTagsAndEntities) {
  std::string markdown = explanationMarkdown(Rule::kTagInsideTag);
  // Tags in running text stand in backticks and examples in a fenced block, because Markdown could
  // otherwise take them for HTML.
  EXPECT_NE(markdown.find("`<para>`"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("```text\n<para>Bring: <list>"), std::string::npos) << markdown;
  EXPECT_NE(explanationMarkdown(Rule::kStrayAmpersand).find("`&amp;`"), std::string::npos);
  // Outside code, characters that Markdown would read as formatting are escaped with a backslash.
  EXPECT_NE(explanationMarkdown(Rule::kMarkupResidue).find("\\_ \\`"), std::string::npos);
}

// The manual page's entries are made by man_rules from the table; after a
// change of the table, run: build/bin/man_rules man/icaddlint.1
TEST(Explanation, ManualPageHasTheTablesEntries) {
  std::string page = fileText(sourceDir() + "/man/icaddlint.1");
  std::size_t begin = page.find(kManualRulesBegin);
  std::size_t end = page.find(kManualRulesEnd);
  // These stop the test, since the offsets below mean nothing without both markers. An unreadable
  // page ends here too, as its text is empty.
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Moves past the opening marker, so that the slice holds the entries alone and must equal the
  // generated text byte for byte.
  begin += kManualRulesBegin.size();
  EXPECT_EQ(page.substr(begin, end - begin), manualRuleEntries())
      << "the manual page's rule entries differ from the rule table: run man_rules man/icaddlint.1";
}

}  // namespace
}  // namespace icaddlint
