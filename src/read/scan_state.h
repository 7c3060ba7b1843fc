#pragma once

#include <cstdint>

namespace icaddlint {

// Where a pass stands in the stream it reads.
struct ScanState {
  int64_t position = 0;  // characters taken in this pass; the first is 1
  int64_t line = 1;
  int current = 0;  // the character just taken
  bool insideTag = false;

  void reset() { *this = ScanState{}; }
};

}  // namespace icaddlint
