#include "encoding/display_width.h"

namespace icaddlint {

int displayWidth(char32_t c) {
  // Control characters show as ^A, ^[ and the like in vim and emacs.
  if (c < 0x20 || c == 0x7F) return 2;
  if (c < 0x300) return 1;  // ASCII and Latin-1 have no wide or combining character
  std::size_t low = 0, high = kDisplayWidthRangeCount;
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    const DisplayWidthRange& range = kDisplayWidthRanges[middle];
    if (c < range.first) {
      high = middle;
    } else if (c > range.last) {
      low = middle + 1;
    } else {
      return range.width;
    }
  }
  return 1;
}

}  // namespace icaddlint
