#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_edits.h"

namespace icaddlint::lsp {

// The path of a file:// URI, its escapes decoded; none for another scheme.
std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);

// The .icaddlint.toml that applies to a document: the first found walking
// up from the document's folder.
std::optional<std::string> findConfigFile(const std::string& documentPath);

// The rule ids of the top-level `disable = [...]` of a configuration file.
std::vector<std::string> disabledRulesOf(std::string_view text);

// The edit that adds rule to the file's top-level `disable` list, or writes
// one at its top.
ByteEdit disableRuleEdit(std::string_view text, std::string_view rule);

}  // namespace icaddlint::lsp
