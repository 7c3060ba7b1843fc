#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace icaddlint {

// Refuses word-processor and Tactura files with advice on standard error:
// the classifier's format numbers 2 to 62 are refused, any other is
// accepted, and so is a file it cannot read. Gives back the source opened
// at its first byte, or null when the run ends.
// With utf16, a UTF-16 file is read as such (--encoding=utf-16) when it
// begins with its byte order mark, and refused without one.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, bool utf16 = false);
// The same, for a run of many files: no advice, only the reason in one line.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, std::string& reason,
                                          bool utf16 = false);

}  // namespace icaddlint
