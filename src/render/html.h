#pragma once

// The HTML report: one self-contained page for the whole invocation.

#include <string_view>
#include <vector>

#include "findings/file_report.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The texts the HTML page shows of one file, beside its findings.
struct HtmlTexts {
  // The bytes the findings' source offsets point into: the source, or under
  // /g the rewritten text the run read. Empty with shown false: the page
  // lists the findings without the document view.
  std::string_view source;
  bool sourceShown = false;
  // A fix run's copy as the fix pass wrote it, which the repairs' target
  // offsets point into.
  std::string_view repaired;
  bool repairedShown = false;
  // What a check run of that copy finds, if one was made; its places are
  // the copy's.
  const FileReport* remaining = nullptr;
  // For a check run: the edits a fix run by the fewest edits would make,
  // as the findings of their repair rules, which the page shows under the
  // findings they resolve.
  const FileReport* suggested = nullptr;
};

// One self-contained HTML5 page for the whole invocation: the options and
// totals, the findings grouped by rule and linked to their places, each
// file's text with its findings marked where they are, the statistics and
// the tag census. texts[i] belongs to document.files[i]; files past the end
// of texts get no document view. Line feeds only.
void renderHtml(const ReportDocument& document, const std::vector<HtmlTexts>& texts, OutputStream& out);

}  // namespace icaddlint
