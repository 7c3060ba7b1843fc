#include "encoding/source_encoding.h"

#include <string>

namespace icaddlint {

namespace {

struct EncodingName {
  const char* name;  // as written, lower case
  SourceEncoding encoding;
};

// The canonical name of each encoding first, then the aliases.
constexpr EncodingName kNames[] = {
    {"utf-8", SourceEncoding::kUtf8},
    {"windows-1252", SourceEncoding::kWindows1252},
    {"latin-1", SourceEncoding::kLatin1},
    {"utf-16", SourceEncoding::kUtf16},
    {"cp437", SourceEncoding::kCp437},
    {"mac", SourceEncoding::kMac},
    {"cp1252", SourceEncoding::kWindows1252},
    {"iso-8859-1", SourceEncoding::kLatin1},
};

std::string folded(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool sourceEncodingByName(std::string_view name, SourceEncoding& encoding) {
  std::string wanted = folded(name);
  for (const EncodingName& entry : kNames) {
    if (wanted != entry.name) continue;
    encoding = entry.encoding;
    return true;
  }
  return false;
}

const char* sourceEncodingName(SourceEncoding encoding) {
  for (const EncodingName& entry : kNames)
    if (entry.encoding == encoding) return entry.name;
  return "none";
}

const char* sourceEncodingNames() {
  return "utf-8, windows-1252 (cp1252), latin-1 (iso-8859-1), utf-16, cp437, mac";
}

}  // namespace icaddlint
