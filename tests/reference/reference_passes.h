#pragma once

#include "scan/run.h"

namespace icaddlint::reference {

// The two reading passes done plainly, one character at a time through the
// reader, with no bulk steps: what the fast passes must agree with.
void firstPass(Run& run);
void secondPass(Run& run);

}  // namespace icaddlint::reference
