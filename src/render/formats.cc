/*
 * Keeps the names of the report formats and hands a finished document to the renderer of the
 * chosen format.
 */
#include "render/formats.h"

#include "render/html.h"
#include "render/renderers.h"

namespace icaddlint {

namespace {

// In the order of ReportFormat, since an index here is cast to the enumerator and back.
constexpr const char* kNames[] = {"text", "gnu", "json", "sarif", "html"};

}  // namespace

bool reportFormatByName(const std::string& name, ReportFormat& format) {
  for (int i = 0; i < 5; ++i) {
    if (name != kNames[i]) continue;
    format = static_cast<ReportFormat>(i);
    return true;
  }
  // An unknown name leaves format as it was.
  return false;
}

const char* reportFormatName(ReportFormat format) { return kNames[static_cast<int>(format)]; }

void renderDocument(ReportFormat format, const ReportDocument& document, OutputStream& out,
                    const std::vector<HtmlTexts>* htmlTexts) {
  // Set before a renderer writes anything, and not put back on return.
  out.setDosLineEnds(false);
  switch (format) {
    case ReportFormat::kText:
      break;
    case ReportFormat::kGnu:
      renderGnu(document, out);
      break;
    case ReportFormat::kJson:
      renderJson(document, out);
      break;
    case ReportFormat::kSarif:
      renderSarif(document, out);
      break;
    case ReportFormat::kHtml:
      // The empty vector lives until renderHtml returns.
      renderHtml(document, htmlTexts != nullptr ? *htmlTexts : std::vector<HtmlTexts>(), out);
      break;
  }
}

}  // namespace icaddlint
