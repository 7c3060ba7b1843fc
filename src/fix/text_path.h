#pragma once

#include "driver/run.h"

namespace icaddlint {

// A character outside tags in a fix run: line-end closing, paragraph
// insertion and item continuation, then the copy to the target.
void followTextPath(Run& run, int c);
// What the text path does before a printable character is copied: a run of
// printable characters needs it only once, before its first.
void prepareForPrintable(Run& run);

}  // namespace icaddlint
