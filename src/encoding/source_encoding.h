#pragma once

// How the bytes of a source are read: as they are, by a classic high-bit
// table, or decoded; and the guess of a source's encoding.

#include <cstddef>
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

// What --encoding=auto makes of the first bytes of a source: a byte order
// mark decides; else well-formed UTF-8 with a character above ASCII is
// UTF-8; else bytes above 127 that Windows-1252 all defines are
// Windows-1252; else the bytes are read as they are (kNone). The classic
// tables are never guessed: their bytes are Windows-1252's too.
struct EncodingGuess {
  SourceEncoding encoding = SourceEncoding::kNone;
  bool ascii = true;  // no byte above 127 (and no mark) in what was looked at
};
// How much of a source the guess looks at.
inline constexpr std::size_t kEncodingGuessBytes = std::size_t{1} << 16;
// head: the first bytes; complete: head is the whole source, so a UTF-8
// sequence cut at its end is ill-formed rather than continued.
EncodingGuess guessSourceEncoding(std::string_view head, bool complete);
// Whether Windows-1252 defines the byte (all but 81, 8D, 8F, 90 and 9D).
constexpr bool windows1252Defines(unsigned char byte) {
  return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

}  // namespace icaddlint
