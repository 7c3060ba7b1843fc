#pragma once

// Tests on the bytes of a file's head that tell text from word-processor
// formats.

#include "recognise/byte_fields.h"

namespace icaddlint::autorec {

// Tests on the bytes of a file's head. Each refusing test asks for evidence
// that no text in an 8-bit code page or in UTF-8 produces.

// Non-empty and nothing but printable ASCII, tab, CR, LF, FF and Ctrl-Z.
bool isPlainAscii(Bytes head);
// A byte order mark of UTF-16 (and not of UTF-32), or one byte of each pair
// zero far more often than the other in the first 512 bytes.
bool looksLikeUtf16(Bytes head);
bool looksLikeEbcdic(Bytes head);
bool looksLikeWordStar(Bytes head);

}  // namespace icaddlint::autorec
