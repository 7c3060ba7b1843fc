#pragma once

// Where a pass stands in the stream it reads.

#include <cstdint>

#include "read/place.h"

namespace icaddlint {

// Where a pass stands in the stream it reads.
struct ScanState {
  int64_t position = 0;  // characters taken in this pass; the first is 1
  int64_t line = 1;
  // Characters of tags' attributes read past without being counted.
  int64_t skipped = 0;
  int64_t tagStart = 0;       // the position of the last "<"
  int64_t tagStartIndex = 0;  // and its stream index
  int current = 0;            // the character just taken
  bool insideTag = false;

  int64_t index() const { return position + skipped; }
  // The place of the character just taken, or of one a few before or
  // after it with no attribute between.
  Place place(int64_t offset = 0) const { return Place::at(position + offset, line, index() + offset); }

  void reset() { *this = ScanState{}; }
};

}  // namespace icaddlint
