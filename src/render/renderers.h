#pragma once

// The renderers of the formats for tools: gnu lines, JSON and SARIF.

#include "findings/file_report.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The formats for tools. Each writes one document for the whole invocation,
// with line feeds only: the caller gives a stream with DOS line ends off.

// One line per occurrence of a finding, as the GNU Coding Standards have
// compilers write them, for editors and CI log matchers:
//   FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE-ID]
// Whole-file findings point at 1:1; a note line follows where occurrences
// or findings were counted past the listing limit. Nothing else.
void renderGnu(const ReportDocument& document, OutputStream& out);

// The document schemas/icaddlint-report.schema.json describes.
void renderJson(const ReportDocument& document, OutputStream& out);

// A SARIF 2.1.0 log with one run: the rule table, one result per
// occurrence, the files as artifacts.
void renderSarif(const ReportDocument& document, OutputStream& out);

}  // namespace icaddlint
