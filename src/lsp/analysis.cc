#include "lsp/analysis.h"

#include <algorithm>
#include <cstdint>

#include "driver/replacing_stream.h"
#include "driver/run_sequence.h"
#include "lsp/text_positions.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint::lsp {

std::vector<Finding> checkText(const LintSettings& settings, std::string_view text) {
  ViewInputSource source(text);
  FileReport report = runForTools(settings.run, source, nullptr);
  std::vector<Finding> findings;
  findings.reserve(report.findings.size());
  for (Finding& finding : report.findings)
    if (settings.shows(finding.rule) && !isRepair(finding.rule)) findings.push_back(std::move(finding));
  return findings;
}

namespace {

enum class LineEndStyle { kCrLf, kLf, kCr };

// As the first line end of the text; none: line feeds, as an editor writes them.
LineEndStyle lineEndStyle(std::string_view text) {
  std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return LineEndStyle::kLf;
  return at + 1 < text.size() && text[at + 1] == '\n' ? LineEndStyle::kCrLf : LineEndStyle::kCr;
}

}  // namespace

std::string repairText(const LintSettings& settings, std::string_view text, const global::RuleSet* cleanUp) {
  LineEndStyle style = lineEndStyle(text);
  bool dos = style == LineEndStyle::kCrLf;
  StringOutputStream copy(dos);
  std::optional<ReplacingOutputStream> cleaning;
  OutputStream* target = &copy;
  // The least-change repair leaves nothing empty for the clean-up to remove.
  if (cleanUp != nullptr && !settings.run.leastRepair) target = &cleaning.emplace(*cleanUp, copy, dos);
  ViewInputSource source(text);
  RunSettings run = settings.run;
  runForTools(run, source, target);
  if (cleaning) {
    cleaning->close();
  } else {
    copy.flush();
  }
  std::string repaired = copy.contents();
  if (style == LineEndStyle::kCr) std::replace(repaired.begin(), repaired.end(), '\n', '\r');
  return repaired;
}

namespace {

// The rules whose place is a character, not a tag.
bool marksCharacter(Rule rule) {
  switch (rule) {
    case Rule::kControlCharacter:
    case Rule::kFormFeed:
    case Rule::kEscapeCharacter:
    case Rule::kHighBitCharacter:
    case Rule::kMacintoshCharacter:
    case Rule::kMarkupResidue:
    case Rule::kStrayGreaterThan:
    case Rule::kStrayAmpersand:
    case Rule::kByteOrderMarkAtStart:
    case Rule::kInvalidUtf8:
    case Rule::kUndefinedWindows1252:
    case Rule::kInvalidUtf16:
    case Rule::kByteOrderMarkInside:
    case Rule::kNoEntity:
    case Rule::kNumericReference:
      return true;
    default:
      return false;
  }
}

// The UTF-8 character that holds the byte at offset: a byte of a
// character's middle (a high-bit byte read as bytes) marks the character.
ByteRange characterAt(std::string_view text, std::size_t at) {
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    unsigned char byte = static_cast<unsigned char>(text[at - back + 1]);
    if ((byte & 0xC0) != 0x80) break;
    std::size_t start = at - back;
    std::size_t length = characterLength(text, start);
    if (length > 1 && start + length > at) return {start, start + length};
  }
  return {at, at + characterLength(text, at)};
}

}  // namespace

std::optional<ByteRange> findingRange(std::string_view text, Rule rule, const Place& place) {
  if (place.wholeFile() || place.sourceOffset < 0) return std::nullopt;
  std::size_t at = std::min(static_cast<std::size_t>(place.sourceOffset), text.size());
  if (at == text.size()) return ByteRange{at, at};
  // A tag's place is its ">" (or its "<" where it has none): the range
  // runs from "<" to after ">", never past the tag's line.
  if (!marksCharacter(rule) && text[at] == '>' && at > 0) {
    std::size_t open = text.find_last_of("<>\r\n", at - 1);
    if (open != std::string_view::npos && text[open] == '<') return ByteRange{open, at + 1};
  }
  if (!marksCharacter(rule) && text[at] == '<') {
    std::size_t close = text.find_first_of("<>\r\n", at + 1);
    if (close != std::string_view::npos && text[close] == '>') return ByteRange{at, close + 1};
  }
  return characterAt(text, at);
}

namespace {

// The finding's place in the text once edit is applied.
int64_t shifted(int64_t offset, const ByteEdit& edit) {
  if (offset < static_cast<int64_t>(edit.end)) return offset;
  return offset + static_cast<int64_t>(edit.text.size()) - static_cast<int64_t>(edit.end - edit.begin);
}

bool stillThere(const std::vector<Finding>& findings, const Finding& finding, int64_t offset) {
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& other) {
    return other.rule == finding.rule && other.tag == finding.tag && other.place.sourceOffset == offset;
  });
}

// How far an edit lies from an offset, in bytes.
std::size_t distance(const ByteEdit& edit, std::size_t offset) {
  if (offset < edit.begin) return edit.begin - offset;
  if (offset > edit.end) return offset - edit.end;
  return 0;
}

constexpr std::size_t kMaxTries = 6;

}  // namespace

std::vector<ByteEdit> editsResolving(const LintSettings& settings, std::string_view text,
                                     const Finding& finding, const std::vector<ByteEdit>& repairEdits) {
  if (finding.place.wholeFile() || finding.place.sourceOffset < 0 || repairEdits.empty()) return {};
  std::size_t offset = static_cast<std::size_t>(finding.place.sourceOffset);
  // The repair's edits are not tied to the findings they answer: the nearest
  // ones are tried, each checked to resolve the finding alone.
  std::vector<const ByteEdit*> nearest;
  for (const ByteEdit& edit : repairEdits) nearest.push_back(&edit);
  auto near = [&](const ByteEdit* edit) {
    std::size_t d = distance(*edit, offset);
    if (finding.related.sourceOffset >= 0)
      d = std::min(d, distance(*edit, static_cast<std::size_t>(finding.related.sourceOffset)));
    return d;
  };
  std::stable_sort(nearest.begin(), nearest.end(),
                   [&](const ByteEdit* a, const ByteEdit* b) { return near(a) < near(b); });
  if (nearest.size() > kMaxTries) nearest.resize(kMaxTries);
  for (const ByteEdit* edit : nearest) {
    std::string edited = applyEdits(text, {*edit});
    if (!stillThere(checkText(settings, edited), finding, shifted(finding.place.sourceOffset, *edit)))
      return {*edit};
  }
  return {};
}

}  // namespace icaddlint::lsp
