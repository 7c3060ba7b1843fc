#pragma once

// Word 2007 documents and OpenDocument texts told among zip archives.

#include "recognise/byte_fields.h"
#include "recognise/classify.h"

namespace icaddlint::autorec {

inline constexpr std::string_view kZipSignature = "PK\x03\x04";

// Tells a Word 2007 document or an OpenDocument text among ZIP archives.
// Any other archive with a readable name in it is kArchive, but other
// office documents (spreadsheets, presentations) stay kUnknown.
Format classifyZip(Bytes head, const FileProbe& file);

}  // namespace icaddlint::autorec
