#pragma once

// Binary formats told by their signatures: images, archives, programs, audio
// and video.

#include "recognise/byte_fields.h"
#include "recognise/classify.h"

namespace icaddlint::autorec {

// Images, archives and compressed files, programs and libraries, audio and
// video, told by the signature at the start of the file (a tar archive's
// lies at offset 257). A signature made of printable letters counts only
// with the binary fields that follow it in the format, so that a text
// which happens to begin with "GIF89a" or "MZ" is still a text. ZIP
// archives are told apart by classifyZip. kUnknown for anything else.
Format classifyBinary(Bytes head);

}  // namespace icaddlint::autorec
