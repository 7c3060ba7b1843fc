#pragma once

// The explanation of a rule in each form it is shown in: --explain, the
// manual page, SARIF and the HTML report.

#include <string>
#include <string_view>

#include "findings/finding.h"

namespace icaddlint {

// The explanation of a rule (findings/rule_explanations.h) in each form it
// is shown in. The texts are UTF-8.

// What --explain prints: meaning, why it matters, the example and what to
// do, wrapped for a terminal.
std::string explanationText(Rule rule);
// The same in Markdown, for SARIF's help.markdown.
std::string explanationMarkdown(Rule rule);
// What the finding means and why it matters, in one paragraph.
std::string explanationSummary(Rule rule);
// What to do: by hand, then with an option where one helps.
std::string repairAdvice(Rule rule);
// An example's bytes as they are shown: a control character, a byte that
// begins no UTF-8 character, or one of a byte order mark, as \xNN; a
// carriage return as \r. A UTF-16 file (one that begins with FF FE) is
// shown by its units, those that are no printable ASCII as \uNNNN.
std::string visibleExample(std::string_view bytes);
// The command line the examples are checked with.
std::string exampleCommand(Rule rule);

// The rule entries of the manual page, every rule in the order of the rule
// table, as troff.
std::string manualRuleEntries();
// The lines of the manual page that enclose them.
inline constexpr std::string_view kManualRulesBegin =
    ".\\\" The entries below are made from the rule table by man_rules; edit the table, not them.\n";
inline constexpr std::string_view kManualRulesEnd = ".\\\" End of the entries made by man_rules.\n";

}  // namespace icaddlint
