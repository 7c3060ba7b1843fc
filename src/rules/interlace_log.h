#pragma once

// The end tags of a check run's first pass that did not close the innermost
// open tag, for the second pass.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tags/tag_table.h"

namespace icaddlint {

// The end tags of a check run's first pass that did not close the innermost
// open tag. When the first pass finds no error, its pushes and pops are the
// second pass's, tag for tag at the same positions, so the second pass can
// report these without reading the source again: as long as they were few
// enough to keep.
class InterlaceLog {
 public:
  struct Interlace {
    TagCode popped;
    TagCode ended;
    int64_t line;
    int64_t position;
    int64_t index;
  };
  static constexpr std::size_t kCapacity = 1 << 16;

  void note(TagCode popped, TagCode ended, int64_t position, int64_t line, int64_t index) {
    if (entries_.size() == kCapacity) {
      complete_ = false;
      return;
    }
    entries_.push_back({popped, ended, line, position, index});
  }
  bool complete() const { return complete_; }
  const std::vector<Interlace>& entries() const { return entries_; }

 private:
  std::vector<Interlace> entries_;
  bool complete_ = true;
};

}  // namespace icaddlint
