#include "lsp/text_positions.h"

#include <gtest/gtest.h>

#include <string>

namespace icaddlint::lsp {
namespace {

// "\t", an emoji (four bytes in UTF-8, two units in UTF-16), "é" (two bytes).
const std::string kText = "ab\r\n\t\xF0\x9F\x98\x80x\xC3\xA9y\rlast";

TEST(TextPositions, CountTheClientsUnits) {
  LineIndex lines(kText);
  ASSERT_EQ(lines.lineCount(), 3u);
  struct Case {
    std::size_t offset;
    PositionEncoding encoding;
    Position position;
  };
  const Case cases[] = {
      {0, PositionEncoding::kUtf16, {0, 0}},
      {2, PositionEncoding::kUtf16, {0, 2}},
      {3, PositionEncoding::kUtf16, {0, 2}},  // inside the line end: the line's end
      {4, PositionEncoding::kUtf16, {1, 0}},
      {9, PositionEncoding::kUtf16, {1, 3}},  // after tab and emoji
      {9, PositionEncoding::kUtf8, {1, 5}},
      {9, PositionEncoding::kUtf32, {1, 2}},
      {7, PositionEncoding::kUtf16, {1, 1}},   // inside the emoji: its start
      {13, PositionEncoding::kUtf16, {1, 6}},  // after "é" and "y"
      {13, PositionEncoding::kUtf8, {1, 9}},
      {14, PositionEncoding::kUtf16, {2, 0}},  // a lone carriage return ends a line
      {kText.size(), PositionEncoding::kUtf16, {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(positionOf(kText, lines, c.offset, c.encoding), c.position);
  }
}

TEST(TextPositions, PositionsGoBackToOffsets) {
  LineIndex lines(kText);
  struct Case {
    Position position;
    PositionEncoding encoding;
    std::size_t offset;
  };
  const Case cases[] = {
      {{1, 3}, PositionEncoding::kUtf16, 9},
      {{1, 5}, PositionEncoding::kUtf8, 9},
      {{1, 2}, PositionEncoding::kUtf32, 9},
      {{1, 2}, PositionEncoding::kUtf16, 5},   // between the emoji's two units: its start
      {{0, 99}, PositionEncoding::kUtf16, 2},  // past a line's end: the end
      {{9, 0}, PositionEncoding::kUtf16, kText.size()},
      {{-1, 0}, PositionEncoding::kUtf16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.line * 100 + c.position.character);
    EXPECT_EQ(offsetOf(kText, lines, c.position, c.encoding), c.offset);
  }
}

}  // namespace
}  // namespace icaddlint::lsp
