#pragma once

// Whether a file named as the report may be written over: a report from an
// earlier run may be, anything else (a chapter caught by a glob) may not.

#include <string>

#include "platform/system.h"

namespace icaddlint {

// The classic form's test: the file is not a regular file, or is empty, or
// begins with the classic report's title, whatever the version that wrote it.
bool mayHoldClassicReport(const std::string& path, System& system);

// The modern form's test, for every format a run writes: besides what the
// classic test lets pass, a JSON or SARIF document whose tool is
// icaddlint, an HTML page with its generator mark, a report of many files
// under their "==> name <==" lines, or a file of nothing but gnu finding
// lines.
bool mayHoldReport(const std::string& path, System& system);

}  // namespace icaddlint
