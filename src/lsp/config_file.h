#pragma once

// The configuration file as the language server edits it, and the file: URIs
// of documents.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_edits.h"

namespace icaddlint::lsp {

// The path of a file:// URI, its escapes decoded; none for another scheme.
std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);

// The edit of a configuration file's text that adds rule to its top-level
// `disable` list, or writes one at its top.
ByteEdit disableRuleEdit(std::string_view text, std::string_view rule);

}  // namespace icaddlint::lsp
