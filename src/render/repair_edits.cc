#include "render/repair_edits.h"

#include <algorithm>

namespace icaddlint {

namespace {

// The tag of "<name>" or "</name>", by its start code, or kNoTag.
TagCode tagOfText(std::string_view text, bool& end) {
  end = text.size() > 1 && text[1] == '/';
  if (text.size() < 3 || text.front() != '<') return kNoTag;
  std::string start = "<";
  start.append(text.substr(end ? 2 : 1));
  for (TagCode code = 0; code < kTagCount; ++code)
    if (start == TagTable[code].name) return code;
  return kNoTag;
}

// How far past an element's start a "<" of the text that took its end tag
// away is looked for.
constexpr int64_t kStrayReach = 60 * 64;

TagCode startCodeOf(TagCode code) {
  if (code == kNoTag || isUnknownCode(code)) return kNoTag;
  return isEndCode(code) ? code - kEndTagOffset : code;
}

bool insertsEnd(const SourceEdit& edit, TagCode code) {
  return code != kNoTag && edit.insertedTag == code && edit.insertsEndTag;
}
bool insertsStart(const SourceEdit& edit, TagCode code) {
  return code != kNoTag && edit.insertedTag == code && !edit.insertsEndTag;
}

// The edits one finding's search looks through, at most: the page of a
// file of many faults stays linear in them.
constexpr std::size_t kEditsSearched = 4096;

// What took away the end tag of an element started at opened, on its
// line and not far after: a "<" of the text that the check read as the
// start of a tag, which the repair writes as text.
void strayLessThan(const std::vector<const SourceEdit*>& edits, int64_t opened, std::string_view text,
                   std::vector<std::size_t>& found) {
  auto first = static_cast<std::size_t>(
      std::upper_bound(edits.begin(), edits.end(), opened,
                       [](int64_t o, const SourceEdit* e) { return o < e->offset; }) -
      edits.begin());
  for (std::size_t k = first; k < edits.size() && k - first < kEditsSearched; ++k) {
    int64_t e = edits[k]->offset;
    if (e - opened > kStrayReach || e > static_cast<int64_t>(text.size())) return;
    if (edits[k]->repair->rule != Rule::kRepairTextEscaped) continue;
    std::string_view between =
        text.substr(static_cast<std::size_t>(opened), static_cast<std::size_t>(e - opened));
    if (between.find_first_of("\r\n") == std::string_view::npos) found.push_back(k);
    return;
  }
}

// The edits that resolve a fault of the tags, found by what each rule's
// finding names: the tag at its place removed, or the end tag, start tag
// or container the fault lacks inserted where the check sees it lacking.
// lowest: past the fault found before this one, whose edits those before
// it are. Gives indexes into edits, which are in the order of the source.
std::vector<std::size_t> editsResolving(const Finding& finding, const std::vector<const SourceEdit*>& edits,
                                        int64_t lowest, std::string_view text) {
  std::vector<std::size_t> found;
  int64_t at = finding.place.sourceOffset;
  if (at < 0) return found;
  // The first edit at the place, and the first one past it.
  auto atPlace = static_cast<std::size_t>(
      std::lower_bound(edits.begin(), edits.end(), at,
                       [](const SourceEdit* e, int64_t o) { return e->offset < o; }) -
      edits.begin());
  std::size_t past = atPlace;
  for (; past < edits.size() && edits[past]->offset == at; ++past)
    if (edits[past]->length > 0) found.push_back(past);
  if (!found.empty() || !isTagFault(finding.rule)) return found;
  TagCode tag = startCodeOf(finding.tag);
  TagCode other = startCodeOf(finding.other);
  int64_t from =
      finding.related.wholeFile() || finding.related.sourceOffset < 0 ? lowest : finding.related.sourceOffset;
  // The last edit up to the place that pred accepts, from from on.
  auto lastBefore = [&](auto pred) {
    for (std::size_t k = past, n = 0; k-- > 0 && n < kEditsSearched; ++n) {
      if (edits[k]->offset < from) break;
      if (pred(*edits[k])) return found.push_back(k);
    }
  };
  switch (finding.rule) {
    case Rule::kTagNeverFinished: {
      for (std::size_t k = past; k < edits.size() && k - past < kEditsSearched; ++k) {
        if (insertsEnd(*edits[k], tag)) {
          found.push_back(k);
          break;
        }
      }
      strayLessThan(edits, at, text, found);
      break;
    }
    case Rule::kTagStartedTwice:
      lastBefore([&](const SourceEdit& e) { return insertsEnd(e, tag); });
      // The first one never ended, its end tag taken for text.
      if (found.empty() && from < at) strayLessThan(edits, from, text, found);
      break;
    case Rule::kMemberNotEnded:
      lastBefore([&](const SourceEdit& e) { return insertsEnd(e, tag); });
      break;
    case Rule::kTagInsideTag:
      lastBefore([&](const SourceEdit& e) { return insertsEnd(e, other); });
      break;
    case Rule::kTagsInterlaced:
      lastBefore([&](const SourceEdit& e) { return insertsEnd(e, other) || insertsEnd(e, tag); });
      break;
    case Rule::kTagOutsideContainer:
      lastBefore([&](const SourceEdit& e) { return insertsStart(e, other); });
      break;
    case Rule::kTagNotStarted:
      lastBefore([&](const SourceEdit& e) { return insertsStart(e, tag); });
      break;
    default:
      break;
  }
  return found;
}

}  // namespace

bool sourceEditOf(const Finding& finding, SourceEdit& edit) {
  if (!isRepair(finding.rule) || finding.place.sourceOffset < 0) return false;
  bool deletion = !finding.related.wholeFile();
  if (deletion && finding.related.sourceOffset < finding.place.sourceOffset) return false;
  edit.repair = &finding;
  edit.offset = finding.place.sourceOffset;
  edit.length = deletion ? finding.related.sourceOffset - finding.place.sourceOffset + 1 : 0;
  edit.inserted = !deletion || finding.rule == Rule::kRepairTextEscaped ? finding.text : std::string();
  if (edit.length == 0) edit.insertedTag = tagOfText(edit.inserted, edit.insertsEndTag);
  // A note of what a repair left (a tag emptied) changes nothing itself.
  return edit.length > 0 || !edit.inserted.empty();
}

std::vector<std::size_t> ResolvingEdits::of(const Finding& finding) {
  if (isRepair(finding.rule) || finding.place.wholeFile()) return {};
  std::vector<std::size_t> found = editsResolving(finding, edits_, lowest_, text_);
  if (isTagFault(finding.rule) && finding.place.sourceOffset >= 0) lowest_ = finding.place.sourceOffset + 1;
  return found;
}

}  // namespace icaddlint
