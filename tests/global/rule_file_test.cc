/*
 * Feeds rule text held in memory to parseRuleFile and compares the rules or the error that come
 * back. A rule is an optional i flag, a quoted search text and a quoted replacement. Good lines
 * and faulty files are kept in tables and run through one loop each, so the input is added to the
 * failure messages there to tell which case failed.
 */
#include "replace/rule_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace icaddlint::global {
namespace {

using namespace std::string_literals;

struct GoodLine {
  std::string line;
  ReplaceRule expected;
};

TEST(RuleFileTest, ReadsOneRulePerLine) {
  // The flag may be in either case, and no blank is needed between the parts. "#" and ";" start a
  // comment only outside quotes. The s suffix on the escaped bytes keeps all three: a plain
  // literal would end at its leading NUL and expect an empty search text.
  const std::vector<GoodLine> cases = {
      {R"("<p>" "<para>")", {"<p>", "<para>", false}},
      {R"(i "<P>" "<para>")", {"<P>", "<para>", true}},
      {R"(I"<b>""<it>")", {"<b>", "<it>", true}},
      {"\t \"x\"\t\"\"  ", {"x", "", false}},
      {R"("a\"b\\c" "\r\n\t")", {"a\"b\\c", "\r\n\t", false}},
      {R"("\x00\x1a\xFF" "\x41")", {"\0\x1a\xff"s, "A", false}},
      {R"("# not a comment" "; nor this")", {"# not a comment", "; nor this", false}},
      {R"("x" "y" # a comment)", {"x", "y", false}},
      {R"("x" "y";comment)", {"x", "y", false}},
      {"\"caf\xc3\xa9\" \"\xe9\"", {"caf\xc3\xa9", "\xe9", false}},
  };
  for (const GoodLine& c : cases) {
    ParsedRules parsed = parseRuleFile(c.line);
    ASSERT_FALSE(parsed.error) << c.line << ": " << parsed.error->message;
    // Stops the test here, as rules[0] below must exist.
    ASSERT_EQ(parsed.rules.size(), 1u) << c.line;
    EXPECT_EQ(parsed.rules[0].search, c.expected.search) << c.line;
    EXPECT_EQ(parsed.rules[0].replacement, c.expected.replacement) << c.line;
    EXPECT_EQ(parsed.rules[0].ignoreCase, c.expected.ignoreCase) << c.line;
  }
}

TEST(RuleFileTest, SkipsCommentsBlankLinesAndLineEnds) {
  // The byte order mark must be dropped before the first line is read, or "#" would not be its
  // first character.
  std::string text =
      "\xEF\xBB\xBF# header\r\n"
      "\r\n"
      "   ; indented comment\n"
      "\"one\" \"1\"\r\n"
      "   \t\n"
      "i \"two\" \"2\"\n"
      "\"three\" \"3\"";  // no line end at the end of the file
  ParsedRules parsed = parseRuleFile(text);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  ASSERT_EQ(parsed.rules.size(), 3u);
  EXPECT_EQ(parsed.rules[0].search, "one");
  EXPECT_EQ(parsed.rules[0].replacement, "1");  // the CR of CR LF is not part of the rule
  EXPECT_EQ(parsed.rules[1].search, "two");
  EXPECT_TRUE(parsed.rules[1].ignoreCase);
  EXPECT_EQ(parsed.rules[2].replacement, "3");
}

TEST(RuleFileTest, ReportsTheFirstFaultyLine) {
  struct BadFile {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const std::vector<BadFile> cases = {
      {"\"abc\" \"x", 1, "unterminated string"},
      {"\"ok\" \"1\"\r\n# c\r\n\"abc\" \"x\" y\r\n", 3, "unexpected text after the replacement"},
      {"\"ok\" \"1\"\n\n\"\" \"x\"\n", 3, "empty search text"},
      {"\"a\"\n", 1, "missing replacement text"},
      {"\"a\" # comment\n", 1, "missing replacement text"},
      {"\"a\" b\n", 1, "expected a quoted replacement text"},
      {"x \"a\" \"b\"\n", 1, "unknown flag \"x\" (expected i or a quoted search text)"},
      {"a b\n", 1, "unknown flag \"a\" (expected i or a quoted search text)"},
      {"i\n", 1, "expected a quoted search text"},
      {"\"a\\q\" \"b\"\n", 1, "unknown escape \"\\q\""},
      {"\"a\\x4\" \"b\"\n", 1, "\"\\x\" needs two hex digits"},
      {"\"a\\xg0\" \"b\"\n", 1, "\"\\x\" needs two hex digits"},
      {"\"a\\\"", 1, "unterminated string"},
      {"\"a\" \"b\\", 1, "unterminated string"},
      {"\"x\" \"y\"\n\"split\n\" \"z\"\n", 2, "unterminated string"},
      {"\"x\" \"y\" \"z\"\n", 1, "unexpected text after the replacement"},
  };
  for (const BadFile& c : cases) {
    ParsedRules parsed = parseRuleFile(c.text);
    ASSERT_TRUE(parsed.error) << c.text;
    EXPECT_EQ(parsed.error->line, c.line) << c.text;
    EXPECT_EQ(parsed.error->message, c.message) << c.text;
    // One fault discards the whole file, even the good rules before it.
    EXPECT_TRUE(parsed.rules.empty()) << c.text;
  }
}

TEST(RuleFileTest, EmptyFileHasNoRules) {
  for (std::string text : {"", "\n\n", "# only comments\r\n; and more\r\n"}) {
    ParsedRules parsed = parseRuleFile(text);
    // Having no rules is a valid result, not a fault.
    EXPECT_FALSE(parsed.error) << text;
    EXPECT_TRUE(parsed.rules.empty()) << text;
  }
}

}  // namespace
}  // namespace icaddlint::global
