#pragma once

// The refusal of word-processor files before a run, and the opening of the
// source that is accepted.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/system.h"

namespace icaddlint {

// Refuses word-processor and Tactura files with advice on standard error:
// the classifier's format numbers 2 to 62 are refused, any other is
// accepted, and so is a file it cannot read. Gives back the source opened
// at its first byte, or null when the run ends.
// How a UTF-16 file is taken: refused with advice (a run read as bytes or
// another given encoding); read as such by request (--encoding=utf-16),
// when it begins with its byte order mark, and refused without one; or read
// as such when it begins with its mark, and screened as usual without one
// (--encoding=auto).
enum class Utf16Reading { kRefused, kRequested, kByMark };
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier,
                                          Utf16Reading utf16 = Utf16Reading::kRefused);
// The same, for a run of many files: no advice, only the reason in one line.
// whole, when given, holds the file as already read whole, and is taken.
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, std::string& reason,
                                          Utf16Reading utf16 = Utf16Reading::kRefused,
                                          std::string* whole = nullptr);

// Files up to this size are read once, whole, and screened and checked from
// memory: for the small files of a run over a folder, opening each three
// times cost more than checking it.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

}  // namespace icaddlint
