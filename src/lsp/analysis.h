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

// What one run of a document gives: the file run the command line makes of
// one file, over the text in memory.
struct DocumentRun {
  int status = 0;
  // A check's findings, located, without those of the rules the settings
  // leave out; a repair's, the records of its edits (the repair rules').
  std::vector<Finding> findings;
  std::optional<std::string> copy;  // a repair's copy, as --fix writes it
  std::vector<std::string> notes;   // what the run says of the text, as on standard error
  std::string failure;              // why the run could not be made, in a few words
};

// The check of text.
DocumentRun checkDocument(const LintSettings& settings, std::string_view text);

// The least-change repair of text, as a fix run writes its copy, line ends
// kept as the text has them; with cleanUp for the classic repair.
DocumentRun repairDocument(const LintSettings& settings, std::string_view text,
                           const global::RuleSet* cleanUp);

// The repair of a document as its code actions offer it, from the records
// of the repair's edits: the same as the JSON report's fix members and the
// HTML report's suggestions.
struct OfferedRepair {
  // All of it: the records' edits where they make the copy, else the copy
  // as the fewest edits of the lines that differ (it also changes what no
  // record names: a character written as its entity, a bare "</>" named).
  std::vector<ByteEdit> all;
  // For each finding of the check, in its order: the edits that resolve it.
  std::vector<std::vector<ByteEdit>> resolving;
};
OfferedRepair offeredRepair(std::string_view text, const std::vector<Finding>& findings,
                            const DocumentRun& repair);

// The byte range a finding of rule marks at place: the tag it is about
// from "<" to after ">", or the one character; none for a finding about
// the whole file. The one place that turns places into ranges.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<ByteRange> findingRange(std::string_view text, Rule rule, const Place& place);

// For a finding that no edit of the repair's records resolves (a character
// the copy writes as its entity): the nearest of candidates (edits of the
// text, in order) that, applied alone, leaves the text without it. Empty
// when none does.
std::vector<ByteEdit> editResolvingAlone(const LintSettings& settings, std::string_view text,
                                         const Finding& finding, const std::vector<ByteEdit>& candidates);

}  // namespace icaddlint::lsp
