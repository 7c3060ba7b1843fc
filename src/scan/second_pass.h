#pragma once

// The second pass: tags that overlap instead of nesting, when the first pass
// found no fault of the tag patterns.

#include "scan/pass_context.h"

namespace icaddlint {

// Check run without first-pass errors only: reads the source again and
// reports every end tag that does not close the innermost open tag.
void runSecondPass(PassContext& run);

// Reads the source for its tags alone and applies the tag-pattern rules to
// them, as the first pass of a check run does, tag for tag.
void runTagPatternPass(PassContext& run);

// Missing paragraph and heading tags, and the tag-pattern total.
void runClosingChecks(PassContext& run);

}  // namespace icaddlint
