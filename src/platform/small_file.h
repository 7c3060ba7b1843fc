#pragma once

// The one size at which a file stops being small.

#include <cstddef>

namespace icaddlint {

// Files up to this size are read once, whole, and screened and checked from
// memory (for the small files of a run over a folder, opening each three
// times cost more than checking it), and their repaired copy is held in
// memory and cleaned up and checked on the run's own thread. From this size
// on, a second reader and the clean-up run on threads of their own: for a
// smaller file a thread costs more than it saves.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

}  // namespace icaddlint
