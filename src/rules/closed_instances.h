#pragma once

#include <cstdint>
#include <vector>

namespace icaddlint {

// Which paired start tags of a source are closed later by their own end tag
// (an end tag of that name takes that very instance off the open-tag
// stack), by their number in the order read. A check pass of the source
// records them; the fix pass then never closes such a tag at a line end,
// since its end tag is not missing.
class ClosedInstances {
 public:
  void markClosed(int64_t instance) {
    if (instance < 0) return;
    auto index = static_cast<std::size_t>(instance);
    if (index >= closed_.size()) closed_.resize(index + 1);
    closed_[index] = true;
  }
  bool isClosed(int64_t instance) const {
    return instance >= 0 && static_cast<std::size_t>(instance) < closed_.size() &&
           closed_[static_cast<std::size_t>(instance)];
  }

 private:
  std::vector<bool> closed_;
};

}  // namespace icaddlint
