#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/messages.h"
#include "render/renderers.h"
#include "render/text.h"

namespace icaddlint {

namespace {

// Lines go out in the order of their places in the source, whole-file
// findings last, so that an editor's list follows the file.
class Lines {
 public:
  Lines(OutputStream& out, bool colour, ColumnUnit unit) : out_(out), colour_(colour), unit_(unit) {}
  void add(const std::string& name, const Place& place, Severity severity, const std::string& message,
           Rule rule);
  void writeSorted() {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& line : lines_) out_.write(line.second);
  }

 private:
  OutputStream& out_;
  bool colour_;
  ColumnUnit unit_;
  std::vector<std::pair<int64_t, std::string>> lines_;
};

// As GCC colours its diagnostics: errors red, warnings magenta, notes cyan,
// the rule id in its severity's colour.
const char* colourOf(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "\033[1;31m";
    case Severity::kWarning:
      return "\033[1;35m";
    case Severity::kNote:
      break;
  }
  return "\033[1;36m";
}
constexpr const char* kPlain = "\033[m";

void writeLine(StringOutputStream& out, const std::string& name, const Place& place, ColumnUnit unit,
               Severity severity, const std::string& message, Rule rule, bool colour) {
  out.write(name);  // printable: a line end in it would break the one line a finding has
  EditorPlace at = editorPlace(place, unit);
  out.put(':');
  out.write(std::to_string(at.line));
  if (at.column > 0) {  // the GNU form without a column, when only the line is known
    out.put(':');
    out.write(std::to_string(at.column));
  }
  out.write(": ");
  if (colour) out.write(colourOf(severity));
  out.write(severityName(severity));
  if (colour) out.write(kPlain);
  out.write(": ");
  out.write(message);
  out.write(" [");
  if (colour) out.write(colourOf(severity));
  out.write(ruleInfo(rule).id);
  if (colour) out.write(kPlain);
  out.write("]\n");
}

void Lines::add(const std::string& name, const Place& place, Severity severity, const std::string& message,
                Rule rule) {
  StringOutputStream line(false);
  writeLine(line, name, place, unit_, severity, message, rule, colour_);
  int64_t key = place.wholeFile()         ? INT64_MAX
                : place.sourceOffset >= 0 ? place.sourceOffset
                                          : place.position - 1;
  lines_.emplace_back(key, line.contents());
}

void renderFile(const FileReport& file, OutputStream& stream, bool colour, ColumnUnit unit) {
  Lines out(stream, colour, unit);
  const std::string name = printableName(file.name);
  // The note on findings past the limit follows the last listed one.
  std::array<std::size_t, kRuleCount> lastOfRule;
  lastOfRule.fill(file.findings.size());
  for (std::size_t i = 0; i < file.findings.size(); ++i)
    lastOfRule[static_cast<std::size_t>(file.findings[i].rule)] = i;

  for (std::size_t i = 0; i < file.findings.size(); ++i) {
    const Finding& finding = file.findings[i];
    std::string message = findingMessage(finding);
    if (finding.occurrences.empty()) {
      out.add(name, finding.place, finding.severity(), message, finding.rule);
    } else {
      for (const Place& place : finding.occurrences)
        out.add(name, place, finding.severity(), message, finding.rule);
    }
    const Place& last = finding.occurrences.empty() ? finding.place : finding.occurrences.back();
    if (finding.occurrencesNotListed > 0) {
      out.add(name, last, Severity::kNote, occurrencesNotListedMessage(finding.occurrencesNotListed),
              finding.rule);
    }
    auto rule = static_cast<std::size_t>(finding.rule);
    if (lastOfRule[rule] == i && file.notListed[rule] > 0) {
      out.add(name, last, Severity::kNote, findingsNotListedMessage(file.notListed[rule]), finding.rule);
    }
  }
  // Counted findings of a rule none of whose findings was listed.
  for (std::size_t rule = 0; rule < lastOfRule.size(); ++rule) {
    if (lastOfRule[rule] != file.findings.size() || file.notListed[rule] <= 0) continue;
    out.add(name, Place{}, Severity::kNote, findingsNotListedMessage(file.notListed[rule]),
            static_cast<Rule>(rule));
  }
  out.writeSorted();
}

}  // namespace

void renderGnu(const ReportDocument& document, OutputStream& out) {
  for (const FileReport& file : document.files) renderFile(file, out, document.colour, document.columnUnit);
}

}  // namespace icaddlint
