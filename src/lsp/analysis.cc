#include "lsp/analysis.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/file_run.h"
#include "lsp/text_positions.h"
#include "platform/memory_system.h"
#include "platform/output_stream.h"
#include "render/repair_edits.h"

namespace icaddlint::lsp {

namespace {

// The file run's front for a document: the rule files the server loaded,
// no report (the findings come back in the outcome), and what the run says
// kept for the server to show.
class DocumentFront : public FileRunFront {
 public:
  DocumentFront(const global::RuleSet* cleanUp, DocumentRun& run) : cleanUp_(cleanUp), run_(run) {}
  const global::RuleSet* rules(const char* name) override {
    if (std::strcmp(name, "cleancr.rul") == 0 && cleanUp_ != nullptr) return cleanUp_;
    if (run_.failure.empty()) run_.failure = std::string("the rule file ") + name + " is not loaded";
    return nullptr;
  }
  bool openReport(OutputStream*& report) override {
    report = &report_;
    return true;
  }
  void note(const std::string& text) override { run_.notes.push_back(text); }
  void fail(const Failure& failure) override {
    if (run_.failure.empty()) run_.failure = failureReason(failure);
  }

 private:
  const global::RuleSet* cleanUp_;
  DocumentRun& run_;
  StringOutputStream report_{false};
};

constexpr const char* kDocument = "document";
constexpr const char* kCopy = "repaired copy";

DocumentRun runDocument(const LintSettings& settings, std::string_view text, bool repair,
                        const global::RuleSet* cleanUp) {
  DocumentRun run;
  Request request;
  request.modern = true;
  // The findings for tools, not rendered: the run of many files renders
  // its gnu lines itself, after the run.
  request.format = ReportFormat::kGnu;
  request.options.settings = settings.run;
  request.options.detectEncoding = false;
  request.sources = {kDocument};
  // The line ends of the copy are the text's, as the editor holds it.
  request.lineEnds = LineEnds::kKeep;
  // The copy is not checked here: once the editor takes it, it is the
  // text the server checks.
  request.verify = false;
  if (repair) {
    request.options.fixMode = true;
    request.target = kCopy;
    // A copy that lacks a word of the text is never offered.
    request.strict = true;
  }
  BatchFile file;
  file.name = kDocument;
  // A repair's records are all wanted, whatever the check shows.
  if (!repair) file.disabled = settings.disabled;
  MemorySystem system;
  system.files[kDocument] = std::string(text);
  DocumentFront front(cleanUp, run);
  try {
    FileOutcome outcome = runFile(request, file, system, &front);
    run.status = outcome.status;
    run.findings.reserve(outcome.report.findings.size());
    for (Finding& finding : outcome.report.findings)
      if (repair ? isRepair(finding.rule) : settings.shows(finding.rule) && !isRepair(finding.rule))
        run.findings.push_back(std::move(finding));
    if (repair && outcome.repaired) run.copy = std::move(system.files[kCopy]);
  } catch (const std::bad_alloc&) {
    // One document too large for the memory left fails alone.
    run = DocumentRun();
    run.status = kExitTrouble;
    run.failure = "out of memory";
  }
  if (repair && !run.copy && run.failure.empty()) {
    // Said of a target on disk, which the editor does not have.
    run.notes.erase(std::remove_if(run.notes.begin(), run.notes.end(),
                                   [](const std::string& note) { return note.rfind("--strict:", 0) == 0; }),
                    run.notes.end());
    run.failure = "no repair is offered: its copy would lack text of the document";
  }
  if (run.status == kExitTrouble && run.failure.empty()) run.failure = "could not be done";
  return run;
}

}  // namespace

DocumentRun checkDocument(const LintSettings& settings, std::string_view text) {
  return runDocument(settings, text, false, nullptr);
}

DocumentRun repairDocument(const LintSettings& settings, std::string_view text,
                           const global::RuleSet* cleanUp) {
  return runDocument(settings, text, true, cleanUp);
}

namespace {

constexpr std::size_t kNoFinding = static_cast<std::size_t>(-1);

bool deletesTag(const SourceEdit& edit) {
  Rule rule = edit.repair->rule;
  return edit.length > 0 && (rule == Rule::kRepairTagDeleted || rule == Rule::kRepairEndTagDropped);
}
bool deletesEndTag(const SourceEdit& edit) {
  return deletesTag(edit) && edit.repair->text.size() > 1 && edit.repair->text[1] == '/';
}

// How far the other tag of a pair deleted is looked for, in edits.
constexpr std::size_t kPairSearched = 4096;

// The deletion of the other tag of the pair one tag of which edit k
// deletes (a block inside an item taken out, start and end); none where
// the other stays.
std::optional<std::size_t> deletedPartner(const std::vector<SourceEdit>& edits, std::size_t k) {
  const SourceEdit& edit = edits[k];
  if (!deletesTag(edit)) return std::nullopt;
  bool end = deletesEndTag(edit);
  int depth = 0;
  for (std::size_t n = 1; n <= kPairSearched; ++n) {
    if (end ? n > k : k + n >= edits.size()) break;
    const SourceEdit& other = edits[end ? k - n : k + n];
    if (!deletesTag(other) || other.repair->tag != edit.repair->tag) continue;
    if (deletesEndTag(other) == end) {
      ++depth;
    } else if (depth-- == 0) {
      return end ? k - n : k + n;
    }
  }
  return std::nullopt;
}

// An edit that no finding's own reading names goes with one all the same,
// so that a quick fix leaves no new fault behind: the other tag of a pair
// deleted with its pair's finding, else (a tag deleted before the fault it
// causes further on its line) with the nearest fault of the tags on its line.
void attachUnnamedEdits(std::string_view text, const std::vector<Finding>& findings,
                        const std::vector<SourceEdit>& edits, std::vector<std::size_t>& claimedBy) {
  std::vector<std::size_t> unnamed;
  for (std::size_t k = 0; k < edits.size(); ++k)
    if (claimedBy[k] == kNoFinding && edits[k].length > 0) unnamed.push_back(k);
  for (std::size_t k : unnamed) {
    std::optional<std::size_t> partner = deletedPartner(edits, k);
    if (partner && claimedBy[*partner] != kNoFinding) claimedBy[k] = claimedBy[*partner];
  }
  for (std::size_t k : unnamed) {
    if (claimedBy[k] != kNoFinding) continue;
    // The line the edit stands on, its line end included.
    auto at = std::min(static_cast<std::size_t>(edits[k].offset), text.size());
    std::size_t before = at == 0 ? std::string_view::npos : text.find_last_of("\r\n", at - 1);
    auto lineStart = static_cast<int64_t>(before == std::string_view::npos ? 0 : before + 1);
    std::size_t after = text.find_first_of("\r\n", at);
    auto lineEnd = static_cast<int64_t>(after == std::string_view::npos ? text.size() : after);
    int64_t best = 0;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& finding = findings[i];
      int64_t place = finding.place.sourceOffset;
      if (!isTagFault(finding.rule) || finding.place.wholeFile() || place < lineStart || place > lineEnd)
        continue;
      int64_t d = std::abs(place - edits[k].offset);
      if (claimedBy[k] == kNoFinding || d < best) {
        claimedBy[k] = i;
        best = d;
      }
    }
  }
}

}  // namespace

OfferedRepair offeredRepair(std::string_view text, const std::vector<Finding>& findings,
                            const DocumentRun& repair) {
  OfferedRepair offered;
  offered.resolving.resize(findings.size());
  if (!repair.copy) return offered;
  // In the order of the source; at one place, in the order of the copy.
  std::vector<SourceEdit> edits;
  for (const Finding& record : repair.findings) {
    SourceEdit edit;
    if (sourceEditOf(record, edit)) edits.push_back(std::move(edit));
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const SourceEdit& a, const SourceEdit& b) { return a.offset < b.offset; });
  auto bytes = [](const SourceEdit& edit) {
    return ByteEdit{static_cast<std::size_t>(edit.offset),
                    static_cast<std::size_t>(edit.offset + edit.length), edit.inserted};
  };
  std::vector<ByteEdit> records;
  records.reserve(edits.size());
  bool apart = true;
  for (const SourceEdit& edit : edits) {
    ByteEdit change = bytes(edit);
    apart = apart && change.end <= text.size() && (records.empty() || change.begin >= records.back().end);
    records.push_back(std::move(change));
  }
  // Records left unlisted past their bound, or changes no record names,
  // leave the records short of the copy.
  bool whole = apart && applyEdits(text, records) == *repair.copy;
  offered.all = whole ? std::move(records) : minimalEdits(text, *repair.copy);
  if (!apart) return offered;
  std::vector<const SourceEdit*> changes;
  changes.reserve(edits.size());
  for (const SourceEdit& edit : edits) changes.push_back(&edit);
  ResolvingEdits resolving(changes, text);
  std::vector<std::vector<std::size_t>> found(findings.size());
  std::vector<std::size_t> claimedBy(edits.size(), kNoFinding);  // the first finding an edit resolves
  for (std::size_t i = 0; i < findings.size(); ++i) {
    found[i] = resolving.of(findings[i]);
    for (std::size_t k : found[i])
      if (claimedBy[k] == kNoFinding) claimedBy[k] = i;
  }
  attachUnnamedEdits(text, findings, edits, claimedBy);
  for (std::size_t k = 0; k < edits.size(); ++k) {
    if (claimedBy[k] == kNoFinding) continue;
    std::vector<std::size_t>& own = found[claimedBy[k]];
    if (std::find(own.begin(), own.end(), k) == own.end()) own.push_back(k);
  }
  for (std::size_t i = 0; i < findings.size(); ++i) {
    std::sort(found[i].begin(), found[i].end());
    for (std::size_t k : found[i]) offered.resolving[i].push_back(bytes(edits[k]));
  }
  return offered;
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

std::vector<ByteEdit> editResolvingAlone(const LintSettings& settings, std::string_view text,
                                         const Finding& finding, const std::vector<ByteEdit>& candidates) {
  if (finding.place.wholeFile() || finding.place.sourceOffset < 0 || candidates.empty()) return {};
  std::size_t offset = static_cast<std::size_t>(finding.place.sourceOffset);
  // These edits are not tied to the findings they answer: the nearest ones
  // are tried, each checked to resolve the finding alone.
  std::vector<const ByteEdit*> nearest;
  for (const ByteEdit& edit : candidates) nearest.push_back(&edit);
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
    if (!stillThere(checkDocument(settings, edited).findings, finding,
                    shifted(finding.place.sourceOffset, *edit)))
      return {*edit};
  }
  return {};
}

}  // namespace icaddlint::lsp
