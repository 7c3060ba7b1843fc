/*
 * Converts between byte offsets in a UTF-8 text and line and character positions in the client's
 * units. Both directions find the line through a LineIndex, then walk that line one character at a
 * time with the same width rules. The index must have been built from the very text passed along
 * with it, since its line starts are used to subscript that text without a check.
 */
#include "lsp/text_positions.h"

#include <algorithm>

namespace icaddlint::lsp {

const char* encodingName(PositionEncoding encoding) {
  switch (encoding) {
    case PositionEncoding::kUtf8:
      return "utf-8";
    case PositionEncoding::kUtf32:
      return "utf-32";
    case PositionEncoding::kUtf16:
      break;
  }
  return "utf-16";
}

LineIndex::LineIndex(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The branches keep a carriage return and line feed as one line end: "a\r\nb" gives the starts
    // 0 and 3, "a\rb" gives 0 and 2.
    if (text[i] == '\n') {
      starts_.push_back(i + 1);
    } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      starts_.push_back(i + 1);
    }
  }
}

std::size_t LineIndex::lineOf(std::size_t offset) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::size_t characterLength(std::string_view text, std::size_t offset) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(offset);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // A stray continuation byte has length 0 here; it still counts as one byte, so that the callers'
  // walks move on.
  if (length <= 1 || offset + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(offset + i) & 0xC0) != 0x80) return 1;
  return length;
}

namespace {

int64_t unitsOf(std::size_t bytes, PositionEncoding encoding) {
  switch (encoding) {
    case PositionEncoding::kUtf8:
      return static_cast<int64_t>(bytes);
    case PositionEncoding::kUtf16:
      // Four bytes encode a code point above U+FFFF, which UTF-16 writes as a surrogate pair.
      return bytes == 4 ? 2 : 1;
    case PositionEncoding::kUtf32:
      break;
  }
  return 1;
}

// Where the line's own characters end, its line end left out.
std::size_t lineContentEnd(std::string_view text, const LineIndex& lines, std::size_t line) {
  std::size_t end = line + 1 < lines.lineCount() ? lines.lineStart(line + 1) : text.size();
  if (end > lines.lineStart(line) && text[end - 1] == '\n') --end;
  if (end > lines.lineStart(line) && text[end - 1] == '\r') --end;
  return end;
}

}  // namespace

Position positionOf(std::string_view text, const LineIndex& lines, std::size_t offset,
                    PositionEncoding encoding) {
  offset = std::min(offset, text.size());
  std::size_t line = lines.lineOf(offset);
  Position position;
  position.line = static_cast<int64_t>(line);
  // An offset within the line end stops at the content: in "ab\r\n", offset 3 gives character 2.
  std::size_t end = std::min(offset, lineContentEnd(text, lines, line));
  for (std::size_t i = lines.lineStart(line); i < end;) {
    std::size_t length = characterLength(text, i);
    if (i + length > end) break;
    position.character += unitsOf(length, encoding);
    i += length;
  }
  return position;
}

std::size_t offsetOf(std::string_view text, const LineIndex& lines, Position position,
                     PositionEncoding encoding) {
  if (position.line < 0) return 0;
  if (static_cast<std::size_t>(position.line) >= lines.lineCount()) return text.size();
  std::size_t line = static_cast<std::size_t>(position.line);
  std::size_t end = lineContentEnd(text, lines, line);
  std::size_t i = lines.lineStart(line);
  int64_t units = 0;
  while (i < end && units < position.character) {
    std::size_t length = characterLength(text, i);
    int64_t width = unitsOf(length, encoding);
    // In UTF-16, character 1 of a line that starts with a four-byte character falls inside its
    // pair, so the line's start is returned.
    if (units + width > position.character) break;
    units += width;
    i += length;
  }
  return i;
}

}  // namespace icaddlint::lsp
