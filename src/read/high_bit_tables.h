#pragma once

// The classic replacement texts of the high-bit characters (/h and /m).

namespace icaddlint {

// Replacement texts for the characters 128 to 255, indexed by code - 128.
// An empty text removes the character from the stream.
using HighBitTable = const char* const[128];

extern HighBitTable MacHighBitTable;
extern HighBitTable PcHighBitTable;

}  // namespace icaddlint
