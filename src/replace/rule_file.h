#pragma once

// The rule files of the replace engine: the rules and the reading of a file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icaddlint::global {

// One search text and what takes its place. With ignoreCase the ASCII
// letters of the search text match either case; other bytes match exactly.
struct ReplaceRule {
  std::string search;
  std::string replacement;
  bool ignoreCase = false;
};

struct RuleFileError {
  std::size_t line = 0;  // from 1
  std::string message;
};

struct ParsedRules {
  std::vector<ReplaceRule> rules;  // in file order
  std::optional<RuleFileError> error;
};

// Reads the text of a rule file (format in the README); stops at the
// first faulty line.
ParsedRules parseRuleFile(std::string_view text);

}  // namespace icaddlint::global
