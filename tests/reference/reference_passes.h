#pragma once

#include "scan/pass_context.h"

namespace icaddlint::reference {

// The two reading passes done plainly, one character at a time through the
// reader, with no bulk steps: what the fast passes must agree with.
void firstPass(PassContext& run);
void secondPass(PassContext& run);

}  // namespace icaddlint::reference
