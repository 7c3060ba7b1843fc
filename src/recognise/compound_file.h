#pragma once

// Word for Windows told among compound files by their directory.

#include "recognise/byte_fields.h"
#include "recognise/classify.h"

namespace icaddlint::autorec {

inline constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Whether the compound file whose header starts head has a stream named
// "WordDocument" in its directory, as every Word for Windows file has.
bool hasWordDocumentStream(Bytes head, const FileProbe& file);

}  // namespace icaddlint::autorec
