#pragma once

#include <cstddef>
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
// whole, when given, holds the file as already read whole, and is taken.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, std::string& reason,
                                          bool utf16 = false, std::string* whole = nullptr);

// Files up to this size are read once, whole, and screened and checked from
// memory: for the small files of a run over a folder, opening each three
// times cost more than checking it.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

}  // namespace icaddlint
