/*
 * Turns raw bytes, tag codes, places and code points into text for output. The byte handling rests
 * on one sequence check: the UTF-8, JSON and printable-name converters walk their input with it,
 * copy a well-formed multi-byte sequence (the printable one escapes C1 controls) and treat a zero
 * result as one stray byte. The other functions map a value straight to text, with a fallback for
 * values out of range. The functions share no mutable state, so they can be called in any order.
 */
#include "render/text.h"

#include "encoding/characters.h"
#include "encoding/utf8_lead.h"

#include <algorithm>
#include <cstdio>

#include "tags/tag_table.h"

namespace icaddlint {

// Zero covers empty input, a bad lead, a sequence cut short and a bad later byte alike. Callers
// that loop must then step one byte themselves.
std::size_t utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  const auto [length, low, high] = utf8Lead(lead);
  if (length == 0) return 0;
  // Must come before the reads below, which would otherwise run past the end of a truncated
  // sequence.
  if (bytes.size() < length) return 0;
  // Only the second byte has a range that depends on the lead; this is where overlong forms and
  // surrogates drop out.
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

namespace {

// Expects a byte from 0x80 up: 0xE9 becomes 0xC3 0xA9. A lower byte would come out as an overlong
// form.
void appendLatin1(std::string& out, unsigned char byte) {
  out += static_cast<char>(0xC0 | (byte >> 6));
  out += static_cast<char>(0x80 | (byte & 0x3F));
}

void appendEscape(std::string& out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
  out += escape;
}

}  // namespace

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
      appendLatin1(out, static_cast<unsigned char>(bytes[0]));
      // Without this the loop would never advance past a stray byte.
      length = 1;
    } else {
      out.append(bytes.data(), length);
    }
    bytes.remove_prefix(length);
  }
  return out;
}

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    std::size_t length = utf8SequenceLength(bytes);
    // Lengths 0 and 1 both go on to the switch, so a stray byte and an ASCII one are handled
    // singly.
    if (length > 1) {
      out.append(bytes.data(), length);
      bytes.remove_prefix(length);
      continue;
    }
    bytes.remove_prefix(1);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        // A byte from 0x80 up gets here only when it starts no well-formed sequence.
        if (byte < 0x20 || byte >= 0x7F) {
          appendEscape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
}

std::string printableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Splits the byte into 2, 3 and 3 bits: 0x1B gives \033.
  auto octal = [&out](unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
  };
  for (std::size_t i = 0; i < name.size();) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      octal(byte);
      ++i;
    } else if (byte < 0x80) {
      out += name[i];
      ++i;
    } else if (std::size_t length = utf8SequenceLength(name.substr(i)); length == 0) {
      // A byte alone from 0x80 to 0x9F is a C1 control to a terminal that
      // does not read UTF-8.
      if (byte <= 0x9F) octal(byte);
      else out += name[i];
      ++i;
    } else {
      // The next byte exists, as a nonzero length has already been checked against the size.
      // U+009B, bytes C2 9B, becomes \302\233.
      bool c1 = byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;  // U+0080 to U+009F
      for (std::size_t k = 0; k < length; ++k) {
        if (c1) octal(static_cast<unsigned char>(name[i + k]));
        else out += name[i + k];
      }
      i += length;
    }
  }
  return out;
}

std::string tagText(TagCode code, std::string_view unknownText) {
  if (code >= 0 && code < kTagCount) return TagTable[code].name;
  if (code >= kEndTagOffset && code < kEndTagOffset + kTagCount) return endTagText(code);
  if (!unknownText.empty()) return std::string(unknownText);
  return "<?>";
}

std::string endTagText(TagCode code) {
  TagCode start = isEndCode(code) ? code - kEndTagOffset : code;
  if (start < 0 || start >= kTagCount) return "</?>";
  // The + 1 skips the opening "<" of the stored name, so "<para>" yields "</para>".
  return std::string("</") + (TagTable[start].name + 1);
}

std::string fileUri(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  if (!name.empty() && name[0] == '/') uri = "file://";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~' || byte == '/';
    if (unreserved) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

EditorPlace editorPlace(const Place& place, ColumnUnit unit) {
  if (place.wholeFile()) return {1, 1};
  int64_t column = unit == ColumnUnit::kDisplay ? place.sourceDisplayColumn
                   : unit == ColumnUnit::kByte  ? place.sourceByteColumn
                                                : place.sourceColumn;
  // A source line of zero or less counts as not located and falls through to the classic line.
  if (place.sourceLine > 0) return {place.sourceLine, std::max<int64_t>(column, 0)};
  return {std::max<int64_t>(place.line, 1), 0};
}

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only by a value outside the enumerators.
  return "error";
}

std::string hexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string codePointName(int codePoint) {
  // Tested before the cast, which would turn a negative value into a huge unsigned one.
  if (codePoint < 0 || codePoint > 0x10FFFF) return "a character beyond U+10FFFF";
  auto c = static_cast<char32_t>(codePoint);
  std::string name = codePointLabel(c);
  std::string_view entity = entityReference(c);
  std::string_view unicode = unicodeName(c);
  // The entity wins over the Unicode name; with neither, the label stands alone.
  if (!entity.empty()) {
    name += " ";
    name += entity;
  } else if (!unicode.empty()) {
    name += " ";
    name += unicode;
  }
  return name;
}

}  // namespace icaddlint
