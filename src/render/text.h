#pragma once

// Text for the new formats: bytes as UTF-8, file names made printable, tags,
// code points and editor places as text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "findings/file_report.h"
#include "findings/finding.h"

namespace icaddlint {

// The new formats speak UTF-8, whatever bytes a file holds: a well-formed
// UTF-8 sequence stands for itself, and every other byte for the Latin-1
// character of the same value (byte 0xC3 alone is U+00C3). So each byte is
// shown and none is lost; the byte offset of a finding tells the two apart.

// The length of the well-formed UTF-8 sequence (no overlong form, no
// surrogate, nothing above U+10FFFF) at the start of bytes, or 0.
std::size_t utf8SequenceLength(std::string_view bytes);
// bytes by that rule, as UTF-8.
std::string toUtf8(std::string_view bytes);
// bytes by that rule as a JSON string literal, quotes included. Control
// characters and DEL are escaped, as are the bytes that are not UTF-8
// (\u00XX), so the literal is ASCII wherever the file was not UTF-8.
void appendJsonString(std::string& out, std::string_view bytes);

// A file name as it is printed as text: in messages, gnu lines and the
// headers of reports. Each byte of a control character (C0, DEL, and C1 as
// a UTF-8 sequence or a byte alone) is written \ooo, three octal digits, and
// the backslash \\; every other byte stays as it is. So a name cannot send a
// terminal its escape sequences or split a line, and reads back as it was.
std::string printableName(std::string_view name);

// The text of a tag code as written in a file: "<para>", "</para>"; for a
// text that names no tag, unknownText.
std::string tagText(TagCode code, std::string_view unknownText);
// The end tag of a start or end code: "</para>" for <para>.
std::string endTagText(TagCode code);

// A file name as a URI reference: a relative one for a relative name, a
// file: URI for an absolute one. Every byte but the unreserved characters
// and "/" is percent-encoded, so a ":" never reads as a scheme.
std::string fileUri(std::string_view name);

// Bytes as hex pairs: "C3 28".
std::string hexBytes(std::string_view bytes);
// A code point by its label and its entity or Unicode name:
// "U+00E9 &eacute;", "U+20AC EURO SIGN".
std::string codePointName(int codePoint);

// Where an editor shows a place: line and column from 1, column 0 when
// only the line is known. Whole-file findings point at 1:1; a place the
// locator missed falls back to the classic line.
struct EditorPlace {
  int64_t line = 1;
  int64_t column = 1;
};
EditorPlace editorPlace(const Place& place, ColumnUnit unit = ColumnUnit::kChar);

const char* severityName(Severity severity);

}  // namespace icaddlint
