#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace icaddlint {

// Refuses word-processor and Tactura files with advice on standard error:
// the classifier's format numbers 2 to 62 are refused, any other is
// accepted, and so is a file it cannot read. Gives back the source opened
// at its first byte, or null when the run ends.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier);
// The same, for a run of many files: no advice, only the reason in one line.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, std::string& reason);

}  // namespace icaddlint
