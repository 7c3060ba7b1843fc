#pragma once

// The check of an editor's document: the one-file run the command line makes,
// its findings located and filtered by the editor's settings.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/configuration.h"
#include "findings/file_report.h"
#include "findings/finding.h"
#include "lsp/text_edits.h"
#include "replace/replacer.h"

namespace icaddlint::lsp {

// What the editor's settings make of a run.
struct LintSettings {
  RunSettings run;
  std::array<bool, kRuleCount> disabled{};
  // The severity a configuration gives each rule; off leaves it out.
  std::array<RuleLevel, kRuleCount> severity = [] {
    std::array<RuleLevel, kRuleCount> levels{};
    levels.fill(RuleLevel::kRuleDefault);
    return levels;
  }();

  bool shows(Rule rule) const {
    std::size_t at = static_cast<std::size_t>(rule);
    return !disabled[at] && severity[at] != RuleLevel::kOff;
  }
  Severity severityOf(Rule rule) const {
    RuleLevel level = severity[static_cast<std::size_t>(rule)];
    if (level == RuleLevel::kError) return Severity::kError;
    if (level == RuleLevel::kWarning) return Severity::kWarning;
    if (level == RuleLevel::kNote) return Severity::kNote;
    return ruleInfo(rule).severity();
  }
};

// The findings of a check of text, located, without those of disabled
// rules: the same one-file run the command line makes.
std::vector<Finding> checkText(const LintSettings& settings, std::string_view text);

// The repaired copy of text as a fix run writes it, line ends kept as the
// text has them, after the clean-up rules where they are given.
std::string repairText(const LintSettings& settings, std::string_view text, const global::RuleSet* cleanUp);

// The byte range a finding of rule marks at place: the tag it is about
// from "<" to after ">", or the one character; none for a finding about
// the whole file. The one place that turns places into ranges.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<ByteRange> findingRange(std::string_view text, Rule rule, const Place& place);

// The edits of the repaired copy that resolve finding: the nearest of them
// that, applied alone, leaves the text without that finding. Empty when no
// single edit does.
std::vector<ByteEdit> editsResolving(const LintSettings& settings, std::string_view text,
                                     const Finding& finding, const std::vector<ByteEdit>& repairEdits);

}  // namespace icaddlint::lsp
