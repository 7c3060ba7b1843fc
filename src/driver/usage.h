#pragma once

// The usage text of the program.

#include <string>

#include "platform/output_stream.h"

namespace icaddlint {

// The usage text, with the program's name as it was invoked.
void writeUsage(OutputStream& out, const std::string& programName);

}  // namespace icaddlint
