#pragma once

// The .gitignore files of the repository a walked folder lies in, read by
// libgit2, as git itself reads them.

#include <memory>

#include "driver/configuration.h"
#include "platform/system.h"

namespace icaddlint {

std::unique_ptr<IgnoredFiles> makeGitIgnores(System& system);

}  // namespace icaddlint
