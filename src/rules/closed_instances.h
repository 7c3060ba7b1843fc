#pragma once

#include <cstdint>
#include <vector>

namespace icaddlint {

// What a check pass of a source learns about its paired start tags, by
// their number in the order read, for the fix pass that follows: which
// are closed later by their own end tag (an end tag of that name takes that
// very instance off the open-tag stack), which the fix pass then never
// closes at a line end, since their end tag is not missing; and which hold
// text before they are taken off the stack, so that the fix pass can tell
// when a repair leaves one empty.
class ClosedInstances {
 public:
  void markClosed(int64_t instance) { mark(closed_, instance); }
  bool isClosed(int64_t instance) const { return marked(closed_, instance); }
  void markHoldsText(int64_t instance) { mark(holdsText_, instance); }
  bool holdsText(int64_t instance) const { return marked(holdsText_, instance); }

 private:
  static void mark(std::vector<bool>& marks, int64_t instance) {
    if (instance < 0) return;
    auto index = static_cast<std::size_t>(instance);
    if (index >= marks.size()) marks.resize(index + 1 + marks.size() / 2);
    marks[index] = true;
  }
  static bool marked(const std::vector<bool>& marks, int64_t instance) {
    return instance >= 0 && static_cast<std::size_t>(instance) < marks.size() &&
           marks[static_cast<std::size_t>(instance)];
  }

  std::vector<bool> closed_;
  std::vector<bool> holdsText_;
};

}  // namespace icaddlint
