/*
 * Maps encoding names to values and back, and guesses an encoding from the first bytes of a
 * source. Both name lookups walk one constant table, so its order decides which name is given
 * back. The guess looks for a byte order mark first, then makes one pass with UTF-8 and
 * Windows-1252 both as candidates, and settles between them at the end. Nothing is kept between
 * calls.
 */
#include "encoding/source_encoding.h"

#include <string>

#include "encoding/utf8_lead.h"

namespace icaddlint {

namespace {

struct EncodingName {
  const char* name;  // as written, lower case
  SourceEncoding encoding;
};

// The canonical name of each encoding first, then the aliases.
constexpr EncodingName kNames[] = {
    {"utf-8", SourceEncoding::kUtf8},         {"windows-1252", SourceEncoding::kWindows1252},
    {"latin-1", SourceEncoding::kLatin1},     {"utf-16", SourceEncoding::kUtf16},
    {"cp437", SourceEncoding::kCp437},        {"mac", SourceEncoding::kMac},
    {"cp1252", SourceEncoding::kWindows1252}, {"iso-8859-1", SourceEncoding::kLatin1},
};

std::string folded(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The length of the well-formed UTF-8 sequence at bytes[i] (2 to 4), 0
// when it is ill-formed, or -1 when end cuts it short.
int utf8SequenceAt(std::string_view bytes, std::size_t i) {
  auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = at(i);
  const Utf8Lead shape = utf8Lead(lead);
  int length = shape.length;
  if (length < 2) return 0;
  const unsigned char low = shape.low;
  const unsigned char high = shape.high;
  for (int k = 1; k < length; ++k) {
    // Bytes present are checked before the cut is reported: E2 82 at the end gives -1, but E2 41
    // gives 0.
    if (i + static_cast<std::size_t>(k) >= bytes.size()) return -1;
    unsigned char byte = at(i + static_cast<std::size_t>(k));
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

EncodingGuess guessSourceEncoding(std::string_view head, bool complete) {
  EncodingGuess guess;
  // substr clamps to the size of head, so a head shorter than the mark, even an empty one, just
  // compares unequal.
  auto startsWith = [&head](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
  if (startsWith("\xEF\xBB\xBF")) {
    guess.encoding = SourceEncoding::kUtf8;
    guess.ascii = false;
    return guess;
  }
  if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    guess.encoding = SourceEncoding::kUtf16;
    guess.ascii = false;
    return guess;
  }
  bool utf8 = true;
  bool windows1252 = true;
  for (std::size_t i = 0; i < head.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(head[i]);
    if (byte < 0x80) continue;
    guess.ascii = false;
    windows1252 = windows1252 && windows1252Defines(byte);
    if (!utf8) continue;
    int length = utf8SequenceAt(head, i);
    if (length < 0 && !complete) break;  // continued past the part looked at
    // In a complete head a cut sequence (-1) also rules UTF-8 out, and for good.
    if (length <= 0) utf8 = false;
    else i += static_cast<std::size_t>(length - 1);
  }
  // UTF-8 goes first because its bytes can pass as Windows-1252 too: C3 A9 fits both.
  if (!guess.ascii && utf8) guess.encoding = SourceEncoding::kUtf8;
  else if (!guess.ascii && windows1252) guess.encoding = SourceEncoding::kWindows1252;
  return guess;
}

// Leaves encoding untouched when no name matches.
bool sourceEncodingByName(std::string_view name, SourceEncoding& encoding) {
  std::string wanted = folded(name);
  for (const EncodingName& entry : kNames) {
    if (wanted != entry.name) continue;
    encoding = entry.encoding;
    return true;
  }
  return false;
}

// The first entry wins: kWindows1252 gives "windows-1252", not "cp1252".
const char* sourceEncodingName(SourceEncoding encoding) {
  for (const EncodingName& entry : kNames)
    if (entry.encoding == encoding) return entry.name;
  return "none";
}

// Written by hand, so a change to kNames must be repeated here.
const char* sourceEncodingNames() {
  return "utf-8, windows-1252 (cp1252), latin-1 (iso-8859-1), utf-16, cp437, mac";
}

}  // namespace icaddlint
