#pragma once

// Positions in a text as the client counts them (UTF-8, UTF-16 or UTF-32
// units), and the byte offsets they stand for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace icaddlint::lsp {

// How the client counts the characters of a line.
enum class PositionEncoding { kUtf8, kUtf16, kUtf32 };

const char* encodingName(PositionEncoding encoding);

struct Position {
  int64_t line = 0;
  int64_t character = 0;
  bool operator==(const Position&) const = default;
};

// The starts of a text's lines. A line ends at a line feed, a carriage
// return and line feed, or a carriage return alone, as the protocol has it.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text);
  std::size_t lineCount() const { return starts_.size(); }
  std::size_t lineStart(std::size_t line) const { return starts_[line]; }
  // The line holding the byte at offset.
  std::size_t lineOf(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_{0};
};

// Between byte offsets of a UTF-8 text and positions counted in the
// client's units. Offsets inside a character, and positions inside one or
// past the end of a line, are taken to the character's start or the line's
// end; ill-formed bytes count one unit each.
Position positionOf(std::string_view text, const LineIndex& lines, std::size_t offset,
                    PositionEncoding encoding);
std::size_t offsetOf(std::string_view text, const LineIndex& lines, Position position,
                     PositionEncoding encoding);

// The length in bytes of the UTF-8 character at offset (1 for an ill-formed byte).
std::size_t characterLength(std::string_view text, std::size_t offset);

}  // namespace icaddlint::lsp
