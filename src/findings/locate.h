#pragma once

// Places of findings located in the source: byte offsets, lines and columns
// as an editor shows them.

#include <vector>

#include "findings/file_report.h"
#include "findings/finding.h"
#include "platform/input_source.h"

namespace icaddlint {

// Adds to every place of findings (the findings' own, their related places
// and occurrences) where it stands in the source: the byte offset the
// character at that stream position came from, and the line and column as
// an editor shows the source. Reads source once more from its start, with
// the translation settings asks for. Lines end at a line feed (a carriage
// return and line feed end one line); under /m a carriage return ends one.
// Columns count the source's characters: bytes, or code points where it
// is decoded.
void locateFindings(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings);
// The same, character by character through the reader, whatever the
// settings; locateFindings takes a quicker way where nothing is translated.
void locateFindingsByCharacter(std::vector<Finding>& findings, InputSource& source,
                               const RunSettings& settings);

}  // namespace icaddlint
