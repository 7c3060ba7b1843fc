#pragma once

// The refusal of word-processor files before a run, and the opening of the
// source that is accepted.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/output_stream.h"
#include "platform/small_file.h"
#include "platform/system.h"

namespace icaddlint {

// Why a source is not checked, as data: the classic form writes its advice
// on standard error, the modern form and the page its reason in one line.
struct Refusal {
  enum class Kind {
    kCannotRead,
    kNoUtf16Mark,   // --encoding=utf-16 without the byte order mark
    kModernFormat,  // a word-processor file, PDF, UTF-16, not a text at all
    kLegacyFormat,  // a word-processor file of old
    kTactura,
  };
  Kind kind = Kind::kCannotRead;
  int format = 0;  // the classifier's number, for the two kinds of format
  std::string path;
  std::string why;  // what the system said, for kCannotRead
};

// Refuses word-processor and Tactura files: the classifier's format numbers
// 2 to 62 are refused, any other is accepted, and so is a file it cannot
// read. Gives back the source opened at its first byte, or null with
// refused saying why.
// How a UTF-16 file is taken: refused (a run read as bytes or another given
// encoding); read as such by request (--encoding=utf-16), when it begins
// with its byte order mark, and refused without one; or read as such when
// it begins with its mark, and screened as usual without one
// (--encoding=auto).
// whole, when given, holds the file as already read whole, and is taken.
enum class Utf16Reading { kRefused, kRequested, kByMark };
std::unique_ptr<InputSource> screenSource(const std::string& path, System& system,
                                          FormatClassifier& classifier, Refusal& refused,
                                          Utf16Reading utf16 = Utf16Reading::kRefused,
                                          std::string* whole = nullptr);

// The two renderings of a refusal: the classic advice, and the reason.
void writeClassicRefusal(const Refusal& refused, OutputStream& err);
std::string refusalReason(const Refusal& refused);

}  // namespace icaddlint
