/*
 * Checks rule replacement in two ways: against tables of expected results, and against
 * plainReplace, a direct but slow reading of the same rules, on random input. Rules are built into
 * a RuleSet, which is then applied either to a whole text by replaceAll or in chunks by a
 * StreamReplacer. The latter appends to the output as it is fed and must be finished to release
 * what it still holds back. Both ways have to give the same bytes, however the input is cut. The
 * random tests use fixed seeds and name the round that failed.
 */
#include "replace/replacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace icaddlint::global {
namespace {

using namespace std::string_literals;

// The plain reading of the rules: at each position try every rule in file
// order. Slow, but obviously right.
bool matchesAt(const ReplaceRule& rule, std::string_view text) {
  // Keeps the loop below inside text near the end of the input. An empty search would pass and
  // match everywhere.
  if (rule.search.size() > text.size()) return false;
  // Both sides are folded, so a rule written "AB" matches "ab" as well. Only A to Z change; every
  // other byte, high ones included, stands for itself.
  auto fold = [&](char c) { return rule.ignoreCase && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < rule.search.size(); ++i)
    if (fold(rule.search[i]) != fold(text[i])) return false;
  return true;
}

// The leftmost match wins, and at one position the first rule in file order. With "ab" to "1"
// before "abc" to "2", "abcab" gives "1", a copied "c", then "1" again. Searches must not be
// empty: such a match would not move the position, and the loop would never end.
std::string plainReplace(const std::vector<ReplaceRule>& rules, std::string_view input) {
  std::string out;
  for (std::size_t at = 0; at < input.size();) {
    auto hit = std::find_if(rules.begin(), rules.end(),
                            [&](const ReplaceRule& rule) { return matchesAt(rule, input.substr(at)); });
    if (hit == rules.end()) {
      out += input[at++];
    } else {
      out += hit->replacement;
      // Goes on after the matched input, not in the output, so replaced text is never searched
      // again.
      at += hit->search.size();
    }
  }
  return out;
}

// Cuts the input into chunks of feedSize, the last one shorter if need be: 10 bytes by 4 are fed
// as 4, 4 and 2. feedSize must be above 0 for the loop to end.
std::string streamed(const RuleSet& set, std::string_view input, std::size_t feedSize,
                     std::size_t pieceSize) {
  StreamReplacer replacer(set, pieceSize);
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += feedSize) replacer.feed(input.substr(at, feedSize), out);
  replacer.finish(out);
  return out;
}

// One row of the tables below; what appears in the failure message, as the rows have no other
// name.
struct ScanCase {
  const char* what;
  std::vector<ReplaceRule> rules;
  std::string input;
  std::string expected;
};

TEST(ReplacerTest, AppliesTheFirstMatchingRuleInFileOrder) {
  // The hardest rows are those where a longer rule fails late. In "abcdx" with "abcde", "ab",
  // "bcd" and "cd", the first fails at the x, so "ab" applies and the scan resumes at "cd", giving
  // "24x"; "bcd" was seen on the way but overlaps the replaced "ab". The s suffix keeps NUL bytes
  // in the literals.
  const std::vector<ScanCase> cases = {
      {"earlier shorter rule wins", {{"ab", "1"}, {"abc", "2"}}, "abcab", "1c1"},
      {"earlier longer rule wins", {{"abc", "2"}, {"ab", "1"}}, "abcab", "21"},
      {"longer rule that fails falls back", {{"abcd", "L"}, {"ab", "S"}}, "abcab abcd", "ScS L"},
      {"later duplicate is dead", {{"x", "1"}, {"x", "2"}}, "xx", "11"},
      {"replacement not rescanned", {{"a", "aa"}}, "aaa", "aaaaaa"},
      {"chained rules not applied twice", {{"a", "b"}, {"b", "c"}}, "ab", "bc"},
      {"scan resumes after the match", {{"aa", "X"}}, "aaaaa", "XXa"},
      {"empty replacement deletes", {{"<br>", ""}}, "a<br>b<br>", "ab"},
      {"no rules copies", {}, "any\0thing"s, "any\0thing"s},
      {"NUL bytes pass and match", {{"\0\0"s, "<nul>"}}, "a\0\0\0b"s, "a<nul>\0b"s},
      {"high bytes are plain bytes", {{"\xe9", "&eacute;"}}, "caf\xe9\xff", "caf&eacute;\xff"},
      {"line ends are plain bytes", {{"\r\n", "\n"}}, "a\r\nb\n\r", "a\nb\n\r"},
      {"match at the very end", {{"end", "E"}}, "the end", "the E"},
      {"partial match at the end is copied", {{"endless", "E"}}, "the end", "the end"},
      {"leftmost position before file order", {{"bcd", "1"}, {"ab", "2"}}, "abcd", "2cd"},
      {"earlier position that fails", {{"abcd", "1"}, {"bc", "2"}}, "abcx abcd", "a2x 1"},
      {"waiting match then one inside the wait", {{"abcde", "1"}, {"a", "2"}, {"c", "3"}}, "abcdx", "2b3dx"},
      {"match hidden behind one across the replaced text's end",
       {{"abcde", "1"}, {"ab", "2"}, {"bcd", "3"}, {"cd", "4"}},
       "abcdx",
       "24x"},
      {"long rule that fails at its last byte",
       {{std::string(50, 'a') + "b", "L"}, {"a", "s"}},
       std::string(60, 'a'),
       std::string(60, 's')},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(replaceAll(RuleSet(c.rules), c.input), c.expected) << c.what;
  }
}

TEST(ReplacerTest, CaseFlagFoldsAsciiLettersOnly) {
  // The bytes [ and {, @ and `, and \xc9 and \xe9 each differ by 0x20, just as A and a do, so
  // folding by that bit alone would wrongly join them. In the last row "abc" never applies, since
  // "AB" stands earlier and matches wherever it does.
  const std::vector<ScanCase> cases = {
      {"either case", {{"<P>", "<para>", true}}, "<p><P>", "<para><para>"},
      {"exact case", {{"<P>", "<para>"}}, "<p><P>", "<p><para>"},
      {"[ is not { folded", {{"a[", "1", true}}, "A[ a{ A{", "1 a{ A{"},
      {"@ is not ` folded", {{"@", "1", true}}, "@`", "1`"},
      {"high bytes not folded", {{"\xc9", "E", true}}, "\xc9\xe9", "E\xe9"},
      {"exact before either", {{"Ab", "1"}, {"ab", "2", true}}, "Ab ab AB aB", "1 2 2 2"},
      {"either before exact", {{"ab", "2", true}, {"Ab", "1"}}, "Ab aB", "2 2"},
      {"exact longer first", {{"abc", "1"}, {"AB", "2", true}}, "abc ABC abC", "1 2C 2C"},
      {"either shorter first", {{"ab", "2", true}, {"abc", "1"}}, "abc", "2c"},
      {"either longer first", {{"ABC", "1", true}, {"ab", "2"}}, "abc aBc ab", "1 1 2"},
      {"exact rule inside a waiting either rule",
       {{"ABCD", "1", true}, {"bC", "2"}, {"b", "3", true}},
       "abCx aBcd",
       "a2x 1"},
      {"either rule inside a waiting exact rule",
       {{"abcd", "1"}, {"BC", "2", true}},
       "aBcx abcd Abcd",
       "a2x 1 A2d"},
      {"interleaved lengths",
       {{"abcd", "1"}, {"AB", "2", true}, {"abc", "3"}},
       "abcd abcx Abcd",
       "1 2cx 2cd"},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(replaceAll(RuleSet(c.rules), c.input), c.expected) << c.what;
  }
}

TEST(ReplacerTest, MatchesAcrossPieceBoundaries) {
  std::vector<ReplaceRule> rules = {{"<para></para>", ""}, {"<para>", "[p]"}, {"<b>", "[b]", true}};
  // The last part tests a false start: the "<para>" before "</para<" could begin the 13-byte rule,
  // fails at the second "<" and becomes "[p]". The "</para" is copied, and the whole pair after it
  // is deleted.
  std::string input = "x<para></para>y<para>z<B><para></para<para></para>";
  std::string expected = "xy[p]z[b][p]</para";
  RuleSet set(rules);
  for (std::size_t feed = 1; feed <= input.size(); ++feed) {
    // Sizes below, at and above the 13 bytes of the longest rule, so that a match may span several
    // pieces or just fill one.
    for (std::size_t piece : {1u, 2u, 5u, 13u, 64u}) {
      EXPECT_EQ(streamed(set, input, feed, piece), expected) << "feed " << feed << " piece " << piece;
    }
  }
}

TEST(ReplacerTest, KeepsBackOnlyAPossibleMatchBeginning) {
  RuleSet set(std::vector<ReplaceRule>{{"<para></para>", "[empty]"}});
  StreamReplacer replacer(set, 100);
  std::string out;
  std::string text(10000, 'a');
  replacer.feed(text + "<para></par", out);
  // All but the 11 bytes that may begin a match are certain and written.
  EXPECT_TRUE(out == text) << out.size();
  // The bytes held back must not use up the room for input: a full piece of 100 still has to fit.
  EXPECT_GE(replacer.inputSpace().size(), 100u);
  replacer.feed("a>", out);
  replacer.finish(out);
  EXPECT_TRUE(out == text + "[empty]") << out.substr(text.size() - 5);
}

TEST(ReplacerTest, AgreesWithThePlainReadingOnRandomRules) {
  std::mt19937 random(20240611);
  const std::string alphabet = "abAB<\0"s;
  // The longest length comes first, then the shortest, both included. Searches are made with at
  // least 1 byte, as plainReplace needs, while replacements and input may be empty.
  auto randomText = [&](std::size_t maxLength, std::size_t minLength) {
    std::string text(minLength + random() % (maxLength - minLength + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<ReplaceRule> rules(1 + random() % 12);
    for (ReplaceRule& rule : rules) rule = {randomText(5, 1), randomText(3, 0), random() % 2 == 0};
    std::string input = randomText(200, 0);
    RuleSet set(rules);
    std::string expected = plainReplace(rules, input);
    ASSERT_EQ(replaceAll(set, input), expected) << "round " << round;
    // Feeds of 1 to 7 bytes and pieces of 1 to 9 make cuts fall inside the searches, which have up
    // to 5 bytes.
    ASSERT_EQ(streamed(set, input, 1 + random() % 7, 1 + random() % 9), expected) << "round " << round;
  }
}

// Rules that begin alike over a small alphabet, so that matches wait for
// longer ones and the scan often reads the same bytes again.
TEST(ReplacerTest, AgreesWithThePlainReadingOnRulesThatBeginAlike) {
  std::mt19937 random(7);
  const std::string alphabet = "aAb";
  auto randomText = [&](std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<ReplaceRule> rules(1 + random() % 6);
    // The "<>" cannot occur in input made of a, A and b, so each one in the output marks a
    // replacement.
    for (ReplaceRule& rule : rules) rule = {randomText(1 + random() % 12), "<>", random() % 2 == 0};
    std::string input = randomText(300);
    RuleSet set(rules);
    std::string expected = plainReplace(rules, input);
    ASSERT_EQ(replaceAll(set, input), expected) << "round " << round;
    ASSERT_EQ(streamed(set, input, 1 + random() % 20, 1 + random() % 5), expected) << "round " << round;
  }
}

TEST(ReplacerTest, HandlesManyRules) {
  std::vector<ReplaceRule> rules;
  // Even numbers ignore case and odd ones do not, so "&E0;" meets rule 0 while "&E1;" passes rule
  // 1 by. "&e20000;" is one past the last rule and is copied, although "&e2000" begins another.
  for (int i = 0; i < 20000; ++i) {
    std::string number = std::to_string(i);
    rules.push_back({"&e" + number + ";", "<" + number + ">", i % 2 == 0});
  }
  rules.push_back({"&E1;", "upper"});  // rule 1 keeps its case, so this one is reached
  rules.push_back({"&e2;", "never"});  // rule 2 comes first
  EXPECT_EQ(replaceAll(RuleSet(rules), "&E0; &E1; &e19999; &e20000; &e2;"), "<0> upper <19999> &e20000; <2>");
}

}  // namespace
}  // namespace icaddlint::global
