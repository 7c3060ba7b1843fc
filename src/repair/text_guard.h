#pragma once

// The check that a repaired copy keeps every text of its source.

#include <cstdint>
#include <optional>

#include "findings/file_report.h"
#include "platform/input_source.h"

namespace icaddlint {

// Where the repaired copy first lacks text of the source.
struct TextLoss {
  int64_t sourceOffset = 0;  // of the first character the copy lacks
  int64_t line = 1;          // as an editor shows the source
  int64_t column = 1;
};

// Compares the text outside tags of the stream a fix run read (source, with
// the translation settings ask for) with that of its repaired copy: their
// characters other than blanks and line ends must be the same, in order,
// since the repairs only insert and remove tags, blanks and line ends. A
// tag runs from a "<" to the next ">"; a "<" inside one starts it again.
// Both inputs are read from their start.
std::optional<TextLoss> firstTextLoss(InputSource& source, const RunSettings& settings, InputSource& copy);

}  // namespace icaddlint
