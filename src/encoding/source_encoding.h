#pragma once

#include <cstdint>
#include <string_view>

namespace icaddlint {

// How the bytes of a source are read. kNone hands them out as they are;
// kCp437 and kMac are the two classic high-bit tables (/h and /m); the
// others decode the source and write each character that is not ASCII as
// its entity.
enum class SourceEncoding : uint8_t {
  kNone,
  kCp437,
  kMac,
  kUtf8,
  kWindows1252,
  kLatin1,
  kUtf16,  // the byte order from the byte order mark
};

// Whether the source is decoded into characters (one of today's encodings)
// rather than read through a classic table or as bytes.
constexpr bool decodesSource(SourceEncoding encoding) {
  return encoding == SourceEncoding::kUtf8 || encoding == SourceEncoding::kWindows1252 ||
         encoding == SourceEncoding::kLatin1 || encoding == SourceEncoding::kUtf16;
}

// The encoding of a name as --encoding takes it ("utf-8", "cp1252",
// "ISO-8859-1"; case and the dash do not matter), or false.
bool sourceEncodingByName(std::string_view name, SourceEncoding& encoding);
// The canonical name: "utf-8", "windows-1252", ...; "none" for kNone.
const char* sourceEncodingName(SourceEncoding encoding);
// The names --encoding knows, for a message: "utf-8, windows-1252, ...".
const char* sourceEncodingNames();

}  // namespace icaddlint
