/*
 * Checks minimalEdits by giving its result to applyEdits, which must yield the second text again,
 * and by the number and place of the edits.
 */
#include "lsp/text_edits.h"

#include <gtest/gtest.h>

#include <string>

namespace icaddlint::lsp {
namespace {

TEST(MinimalEdits, TurnOneTextIntoTheOther) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::size_t edits;
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", 0},
      {"empty to text", "", "a\n", 1},
      {"text to empty", "a\nb", "", 1},
      {"inside a line", "<para>x\n", "<para>x</para>\n", 1},
      {"two places far apart", "<a>\n1\n2\n3\n4\n<b>\n", "<a></a>\n1\n2\n3\n4\n<b></b>\n", 2},
      {"a line deleted", "a\nb\nc\n", "a\nc\n", 1},
      {"a line inserted", "a\nc", "a\nb\nc", 1},
      {"no final line feed", "a\nb", "a\nbc", 1},
      {"CR LF lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ByteEdit> edits = minimalEdits(c.from, c.to);
    EXPECT_EQ(applyEdits(c.from, edits), c.to);
    EXPECT_EQ(edits.size(), c.edits);
    // Strictly less: the edits come in rising order and at least one unchanged byte lies between
    // two neighbours, so none overlap or touch.
    for (std::size_t i = 1; i < edits.size(); ++i) EXPECT_LT(edits[i - 1].end, edits[i].begin);
  }
}

TEST(MinimalEdits, ManyChangesStillGiveTheOtherText) {
  std::string from, to;
  for (int i = 0; i < 5000; ++i) {
    from += "line " + std::to_string(i) + "\n";
    to += i % 2 == 0 ? "changed " + std::to_string(i) + "\n" : "line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(applyEdits(from, minimalEdits(from, to)), to);
}

TEST(MinimalEdits, NarrowEachEditToTheBytesThatDiffer) {
  std::vector<ByteEdit> edits = minimalEdits("<para>text\n", "<para>text</para>\n");
  ASSERT_EQ(edits.size(), 1u);
  // <para> is 6 bytes and text is 4, so the insertion is the empty range at 10; the line feed
  // after it is not part of the edit.
  EXPECT_EQ(edits[0], (ByteEdit{10, 10, "</para>"}));
}

}  // namespace
}  // namespace icaddlint::lsp
