#pragma once

// The formats a report is written in, by name.

#include <string>

#include "findings/file_report.h"
#include "platform/output_stream.h"

namespace icaddlint {

// What a report is written as: the classic text, or a format for tools.
enum class ReportFormat { kText, kGnu, kJson, kSarif, kHtml };
bool reportFormatByName(const std::string& name, ReportFormat& format);
const char* reportFormatName(ReportFormat format);

// Writes document in one of the formats for tools (not kText, which is
// written as the run goes), with line feeds as line ends. The HTML page
// written here lists the findings without the document view, which needs
// the texts: render/html.h.
void renderDocument(ReportFormat format, const ReportDocument& document, OutputStream& out);

}  // namespace icaddlint
