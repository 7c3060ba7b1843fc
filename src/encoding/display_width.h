#pragma once

// How many screen columns a character takes, from the generated table of the
// Unicode Character Database.

#include <cstddef>
#include <cstdint>

namespace icaddlint {

// A run of characters whose display width is not 1; generated from the
// Unicode Character Database (tools/width/generate.py).
struct DisplayWidthRange {
  char32_t first;
  char32_t last;
  uint8_t width;
};
extern const DisplayWidthRange kDisplayWidthRanges[];
extern const std::size_t kDisplayWidthRangeCount;

// The columns a character takes on a terminal or in an editor: 2 for East
// Asian wide and fullwidth characters and for control characters (shown as
// ^A), 0 for combining marks, else 1. A tab is not a character of fixed
// width: see nextDisplayColumn.
int displayWidth(char32_t c);

inline constexpr int64_t kTabStop = 8;
// The display column (from 0) after the character c that stands at column.
inline int64_t nextDisplayColumn(int64_t column, char32_t c) {
  return c == '\t' ? (column / kTabStop + 1) * kTabStop : column + displayWidth(c);
}

}  // namespace icaddlint
