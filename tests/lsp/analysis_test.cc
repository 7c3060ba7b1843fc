/*
 * Checks the byte range that findingRange derives from a rule and the offset in a Place, over one
 * text that mixes tags with multi-byte characters.
 */
#include "lsp/analysis.h"

#include <gtest/gtest.h>

#include <string>

namespace icaddlint::lsp {
namespace {

TEST(FindingRange, MarksTheTagOrTheCharacter) {
  // Ranges count bytes: é fills bytes 9 and 10, the emoji 12 to 15, so offset 10 must widen back
  // to [9, 11).
  const std::string text = "<para>caf\xC3\xA9 \xF0\x9F\x98\x80 x > y <zz\n";
  struct Case {
    const char* name;
    Rule rule;
    int64_t offset;
    std::size_t begin, end;
  };
  const Case cases[] = {
      {"a tag by its >", Rule::kTagStartedTwice, 5, 0, 6},
      {"a tag by its <", Rule::kTagNotStarted, 0, 0, 6},
      {"a stray > is no tag", Rule::kStrayGreaterThan, 22, 22, 23},
      {"a tag that never closes", Rule::kUnterminatedTag, 26, 26, 27},
      {"the first byte of a character", Rule::kHighBitCharacter, 9, 9, 11},
      {"the second byte marks it too", Rule::kHighBitCharacter, 10, 9, 11},
      {"the last byte of an emoji", Rule::kHighBitCharacter, 15, 12, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ByteRange> range = findingRange(text, c.rule, Place{1, 1, 0, c.offset, 1, 1});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->begin, c.begin);
    EXPECT_EQ(range->end, c.end);
  }
  // With this rule and a default Place there is nothing to mark, so no range is given.
  EXPECT_FALSE(findingRange(text, Rule::kNoHeadingTags, Place{}));
}

}  // namespace
}  // namespace icaddlint::lsp
