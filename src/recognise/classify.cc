#include "recognise/classify.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "recognise/binary_formats.h"
#include "recognise/byte_fields.h"
#include "recognise/compound_file.h"
#include "recognise/text_heuristics.h"
#include "recognise/zip_archive.h"

namespace icaddlint::autorec {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kPdfMark = "%PDF-";
constexpr std::string_view kPdfEnd = "%%EOF";
// Readers look for the PDF header this far into a file, and for its end
// marker this near to the end.
constexpr std::size_t kPdfWindow = 1024;

bool isRtf(Bytes head) {
  constexpr std::string_view kRtfStart = "{\\rtf";
  return startsWith(head, kRtfStart) ||
         (startsWith(head, kUtf8Mark) && startsWith(head.subspan(kUtf8Mark.size()), kRtfStart));
}

bool tailHasPdfEnd(const FileProbe& file) {
  std::vector<unsigned char> tail(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kPdfWindow)));
  tail.resize(file.readAt(file.size() - tail.size(), tail));
  return textAt(tail, 0, tail.size()).find(kPdfEnd) != std::string_view::npos;
}

// A header past the first byte counts only at a line start and with the
// end marker in place, as a text may well mention "%PDF-" in passing.
bool isPdf(Bytes head, const FileProbe& file) {
  const Bytes window = head.first(std::min(head.size(), kPdfWindow));
  const std::size_t at = textAt(window, 0, window.size()).find(kPdfMark);
  if (at == 0) return true;
  if (at == std::string_view::npos) return false;
  return (window[at - 1] == '\n' || window[at - 1] == '\r') && tailHasPdfEnd(file);
}

Format classifyBySignature(Bytes head, const FileProbe& file) {
  if (startsWith(head, "\xFFWPC"sv)) return Format::kWordPerfect5;
  if (startsWith(head, "\x31\xBE\x00\x00\x00\xAB"sv)) return Format::kWordForDos;
  if (isRtf(head)) return Format::kRtf;
  if (isPdf(head, file)) return Format::kPdf;
  if (looksLikeUtf16(head)) return Format::kUtf16;
  return Format::kUnknown;
}

Format classifyByContent(Bytes head) {
  if (isPlainAscii(head)) return Format::kAscii;
  if (looksLikeEbcdic(head)) return Format::kEbcdic;
  if (looksLikeWordStar(head)) return Format::kWordStar;
  return Format::kUnknown;
}

Format classifyHead(Bytes head, const FileProbe& file) {
  if (startsWith(head, kCompoundFileSignature))
    return hasWordDocumentStream(head, file) ? Format::kWordForWindows : Format::kUnknown;
  if (startsWith(head, kZipSignature)) return classifyZip(head, file);
  // Before the tests for UTF-16, which a binary file full of zeros can pass.
  Format format = classifyBinary(head);
  if (format == Format::kUnknown) format = classifyBySignature(head, file);
  return format != Format::kUnknown ? format : classifyByContent(head);
}

}  // namespace

std::size_t MemoryProbe::readAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min(buffer.size(), bytes_.size() - static_cast<std::size_t>(offset));
  if (count == 0) return 0;  // an empty buffer may have no storage at all
  std::memcpy(buffer.data(), bytes_.data() + offset, count);
  return count;
}

Format classifyFormat(const FileProbe& file) {
  if (const std::span<const unsigned char>* held = file.held())
    return classifyHead(held->first(std::min(held->size(), kHeadSize)), file);
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kHeadSize)));
  head.resize(file.readAt(0, head));
  return classifyHead(head, file);
}

}  // namespace icaddlint::autorec
