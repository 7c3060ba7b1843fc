#pragma once

// The formats a report is written in, by name.

#include <string>
#include <vector>

#include "findings/file_report.h"
#include "platform/output_stream.h"

namespace icaddlint {

// What a report is written as: the classic text, or a format for tools.
enum class ReportFormat { kText, kGnu, kJson, kSarif, kHtml };
bool reportFormatByName(const std::string& name, ReportFormat& format);
const char* reportFormatName(ReportFormat format);

struct HtmlTexts;

// Writes document in one of the formats for tools (not kText, which is
// written as the run goes, a file at a time), with line feeds as line ends:
// the one way every front end renders findings. The HTML page shows each
// file's text with its findings where htmlTexts gives it (one per file, in
// the document's order), and lists the findings alone where not.
void renderDocument(ReportFormat format, const ReportDocument& document, OutputStream& out,
                    const std::vector<HtmlTexts>* htmlTexts = nullptr);

}  // namespace icaddlint
