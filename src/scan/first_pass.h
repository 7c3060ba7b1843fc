#pragma once

// The first pass: every character counted, the tags read and handled, text
// copied to the target in a fix run.

#include "scan/pass_context.h"

namespace icaddlint {

// Reads the source once, counting every character, collecting and handling
// tags, copying text to the target in a fix run, and feeding the statistics.
void runFirstPass(PassContext& run);

}  // namespace icaddlint
