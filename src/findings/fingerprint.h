#pragma once

// Fingerprints of findings that survive lines inserted or removed elsewhere
// in the file: for a baseline of accepted findings, and for SARIF's
// partialFingerprints.

#include <cstdint>
#include <string>

#include "findings/file_report.h"
#include "platform/input_source.h"

namespace icaddlint {

// Gives every place of every finding of file (its occurrences, or its
// place) a fingerprint: the rule id, the text of the line the place stands
// on with its blanks run together, and the place's number among those of
// the same rule on equal lines, hashed; a whole-file finding has only its
// rule. source is the file the places were located in, read from its start.
void fingerprintFindings(FileReport& file, InputSource& source);

// As SARIF and baselines write it: 16 hexadecimal digits.
std::string fingerprintText(uint64_t fingerprint);

}  // namespace icaddlint
