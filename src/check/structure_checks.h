#pragma once

#include "driver/run.h"

namespace icaddlint {

// One completed tag of the first pass: keeps the open-tag state and reports
// (check run) or repairs (fix run) what breaks the tag patterns.
void handleTagEvent(Run& run, TagCode code);

// The input has ended: unfinished tags are reported or closed.
void handleEndOfInput(Run& run);

}  // namespace icaddlint
