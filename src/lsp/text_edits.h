#pragma once

// Edits of a document's text: byte edits, and the fewest that turn one text
// into another.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace icaddlint::lsp {

// The bytes [begin, end) of a text replaced by text.
struct ByteEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
  bool operator==(const ByteEdit&) const = default;
};

// Edits that turn from into to, in order and apart from one another: the
// lines that differ, found as diff finds them, each narrowed to the bytes
// that differ. Where the texts differ in very many lines, the middle that
// differs is given as one edit.
std::vector<ByteEdit> minimalEdits(std::string_view from, std::string_view to);

// Applies edits in order and apart from one another to text.
std::string applyEdits(std::string_view text, const std::vector<ByteEdit>& edits);

}  // namespace icaddlint::lsp
