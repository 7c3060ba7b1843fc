#include <array>

#include "render/messages.h"
#include "render/renderers.h"
#include "render/text.h"

namespace icaddlint {

namespace {

void writeLine(OutputStream& out, const std::string& name, const Place& place, Severity severity,
               const std::string& message, Rule rule) {
  // A line end in a file name would break the one line a finding has.
  for (char c : name) {
    if (c == '\n') {
      out.write("\\n");
    } else if (c == '\r') {
      out.write("\\r");
    } else {
      out.put(c);
    }
  }
  EditorPlace at = editorPlace(place);
  out.put(':');
  out.write(std::to_string(at.line));
  if (at.column > 0) {  // the GNU form without a column, when only the line is known
    out.put(':');
    out.write(std::to_string(at.column));
  }
  out.write(": ");
  out.write(severityName(severity));
  out.write(": ");
  out.write(message);
  out.write(" [");
  out.write(ruleInfo(rule).id);
  out.write("]\n");
}

void renderFile(const FileReport& file, OutputStream& out) {
  // The note on findings past the limit follows the last listed one.
  std::array<std::size_t, kRuleCount> lastOfRule;
  lastOfRule.fill(file.findings.size());
  for (std::size_t i = 0; i < file.findings.size(); ++i)
    lastOfRule[static_cast<std::size_t>(file.findings[i].rule)] = i;

  for (std::size_t i = 0; i < file.findings.size(); ++i) {
    const Finding& finding = file.findings[i];
    std::string message = findingMessage(finding);
    if (finding.occurrences.empty()) {
      writeLine(out, file.name, finding.place, finding.severity(), message, finding.rule);
    } else {
      for (const Place& place : finding.occurrences)
        writeLine(out, file.name, place, finding.severity(), message, finding.rule);
    }
    const Place& last = finding.occurrences.empty() ? finding.place : finding.occurrences.back();
    if (finding.occurrencesNotListed > 0) {
      writeLine(out, file.name, last, Severity::kNote,
                occurrencesNotListedMessage(finding.occurrencesNotListed), finding.rule);
    }
    auto rule = static_cast<std::size_t>(finding.rule);
    if (lastOfRule[rule] == i && file.notListed[rule] > 0) {
      writeLine(out, file.name, last, Severity::kNote, findingsNotListedMessage(file.notListed[rule]),
                finding.rule);
    }
  }
  // Counted findings of a rule none of whose findings was listed.
  for (std::size_t rule = 0; rule < lastOfRule.size(); ++rule) {
    if (lastOfRule[rule] != file.findings.size() || file.notListed[rule] <= 0) continue;
    writeLine(out, file.name, Place{}, Severity::kNote, findingsNotListedMessage(file.notListed[rule]),
              static_cast<Rule>(rule));
  }
}

}  // namespace

void renderGnu(const ReportDocument& document, OutputStream& out) {
  for (const FileReport& file : document.files) renderFile(file, out);
}

}  // namespace icaddlint
