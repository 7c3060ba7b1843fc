#include "fix/tag_writer.h"

#include <array>
#include <string_view>

namespace icaddlint {

namespace {

// Only this many of the lowest stack entries are closed at the end of input.
constexpr int kClosedAtEnd = 5;

// The names with their lengths, so that writing one needs no count.
std::array<std::string_view, kTagCount> makeNames() {
  std::array<std::string_view, kTagCount> names;
  for (TagCode code = 0; code < kTagCount; ++code) names[code] = TagTable[code].name;
  return names;
}
const std::array<std::string_view, kTagCount> kNames = makeNames();

}  // namespace

void writeStartTag(Run& run, TagCode startCode) {
  run.target->write(kNames[startCode]);
  run.openTags.markOpen(startCode, run.scan.position, run.scan.line);
  run.openTags.claimZone(startCode);
  run.openTags.recomputeAnyTagOpen();
}

void writeEndTag(Run& run, TagCode startCode) {
  run.target->write("</");
  run.target->write(kNames[startCode].substr(1));
  run.openTags.markClosed(startCode);
  run.openTags.releaseZone(startCode);
  run.openTags.recomputeAnyTagOpen();
}

void writeTagTextCopy(Run& run) { run.target->write(run.tags.tagTextCopy()); }

void writeEndTagAsRead(Run& run) {
  TagCode implicit = run.tags.implicitEndTag();
  if (implicit == kNoTag) {
    writeTagTextCopy(run);
  } else {
    writeEndTag(run, implicit);
  }
}

bool repairMismatch(Run& run, TagCode p, TagCode s) {
  if (run.openTags.topOpenTag() == s) {
    writeEndTag(run, p);
    writeEndTag(run, s);
    run.openTags.popOpenTag();
    return false;
  }
  // p stays off the stack although it is still open.
  run.report.print("\n*** Notmatching Stack expecting %s, but got %s", TagTable[p].name,
                   TagTable[s].name);
  ++run.errorCount;
  return true;
}

void closeOpenTagsAtEnd(Run& run) {
  OpenTagState& openTags = run.openTags;
  if (openTags.stackDepth() > kClosedAtEnd) openTags.setStackDepth(kClosedAtEnd);
  while (openTags.stackDepth() > 0) writeEndTag(run, openTags.popOpenTag());
  for (TagCode code = 0; code < kTagCount; ++code)
    if (openTags.isOpen(code) && isPaired(code)) writeEndTag(run, code);
}

}  // namespace icaddlint
