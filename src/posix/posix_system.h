#pragma once

// The POSIX implementation of the System interface, for the program.

#include <memory>
#include <string>

#include "platform/system.h"

namespace icaddlint {

// The real world, for a tool whose own executable lies in programDirectory.
std::unique_ptr<System> makePosixSystem(const std::string& programDirectory);

// The directory of the running executable.
std::string currentProgramDirectory();

}  // namespace icaddlint
