#pragma once

// Where a rule file lies: looked up in any letter case in the current
// directory and then the rules directory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icaddlint::global {

// The name among names that stands for wanted when letter case is ignored:
// wanted itself when it is there, else the first match in byte order.
std::optional<std::string> pickNameIgnoringCase(std::vector<std::string> names, std::string_view wanted);

// The name of the regular file in directory that stands for name, in
// any letter case, as pickNameIgnoringCase picks it.
std::optional<std::string> findInDirectory(const std::string& directory, const std::string& name);

// Where the rule file called name lies. A name holding a slash is a path as
// it stands; any other is looked up, in any letter case, as a file in the
// current directory and then in rulesDirectory (skipped when empty).
std::optional<std::string> findRuleFile(const std::string& name, const std::string& rulesDirectory);

}  // namespace icaddlint::global
