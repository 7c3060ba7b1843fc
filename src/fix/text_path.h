#pragma once

#include "driver/run.h"

namespace icaddlint {

// A character outside tags in a fix run: line-end closing, paragraph
// insertion and item continuation, then the copy to the target.
void followTextPath(Run& run, int c);

}  // namespace icaddlint
