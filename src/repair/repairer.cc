#include "repair/repairer.h"

#include <array>
#include <string_view>

namespace icaddlint {

namespace {

// Only this many of the lowest stack entries are closed at the end of input.
constexpr int kClosedAtEnd = 5;
constexpr int kCarriageReturn = 13;
constexpr int kControlZ = 26;

// The names with their lengths, so that writing one needs no count.
std::array<std::string_view, kTagCount> makeNames() {
  std::array<std::string_view, kTagCount> names;
  for (TagCode code = 0; code < kTagCount; ++code) names[code] = TagTable[code].name;
  return names;
}
const std::array<std::string_view, kTagCount> kNames = makeNames();

}  // namespace

void Repairer::writeStartTag(TagCode startCode) {
  target_.write(kNames[startCode]);
  openTags_.markOpen(startCode, scan_.position, scan_.line);
  openTags_.claimZone(startCode);
  openTags_.recomputeAnyTagOpen();
}

void Repairer::writeEndTag(TagCode startCode) {
  target_.write("</");
  target_.write(kNames[startCode].substr(1));
  openTags_.markClosed(startCode);
  openTags_.releaseZone(startCode);
  openTags_.recomputeAnyTagOpen();
}

// The end tag as read, or by name for a bare "</>".
void Repairer::endTagKept() {
  TagCode implicit = tags_.implicitEndTag();
  if (implicit == kNoTag) {
    target_.write(tags_.tagTextCopy());
  } else {
    writeEndTag(implicit);
  }
}

// An interlaced inner tag is closed before the end tag; any other mismatch
// is reported, and the popped tag stays off the stack although still open.
bool Repairer::mismatch(TagCode expected, TagCode got, bool endTagKept) {
  if (openTags_.stackDepth() == 0 || !endTagKept) return endTagKept;
  if (openTags_.topOpenTag() == got) {
    writeEndTag(expected);
    writeEndTag(got);
    openTags_.popOpenTag();
    return false;
  }
  Finding finding{Rule::kTagMismatch};
  finding.tag = expected;
  finding.other = got;
  finding.place.position = scan_.position;
  finding.place.line = scan_.line;
  sink_.add(finding);
  return true;
}

void Repairer::endOfInput() {
  if (openTags_.stackDepth() > kClosedAtEnd) openTags_.setStackDepth(kClosedAtEnd);
  while (openTags_.stackDepth() > 0) writeEndTag(openTags_.popOpenTag());
  for (TagCode code = 0; code < kTagCount; ++code)
    if (openTags_.isOpen(code) && isPaired(code)) writeEndTag(code);
}

// Closes the open tags innermost first, except that a list whose item last
// stood above it stays open while the item is closed. A tag whose own end
// tag comes later is not missing its end: it and the tags below it stay open.
void Repairer::closeAtLineEnd() {
  while (openTags_.stackDepth() > 0) {
    if (closed_ != nullptr && closed_->isClosed(openTags_.topInstance())) return;
    TagCode e = openTags_.popOpenTag();
    int above = openTags_.stackDepth() + 1;
    TagCode a = above < OpenTagState::kOpenTagStackCapacity ? openTags_.slot(above) : 0;
    if (TagTable[a].requiredContainer == e && e != 0) {
      openTags_.setStackDepth(openTags_.stackDepth() + 1);
      return;
    }
    writeEndTag(e);
  }
}

void Repairer::insertParagraph() {
  writeStartTag(0);
  census_.add(0);
  openTags_.pushOpenTag(0);
  openTags_.setAnyTagOpen();
}

// The first printable character after a line end that closed an item opens
// an item of the same kind in the list kept open.
void Repairer::continueItem() {
  TagCode m = openTags_.slot(1);
  TagCode container = openTags_.slot(0);
  if (openTags_.stackDepth() != 1 || TagTable[m].requiredContainer != container || container == 0)
    return;
  writeStartTag(m);
  census_.add(m);
  openTags_.pushOpenTag(m);
}

void Repairer::prepareForPrintable() {
  if (!settings_.insertParagraphs) return;
  if (!openTags_.anyTagOpen()) insertParagraph();
  continueItem();
}

void Repairer::followTextPath(int c) {
  if (c == '\n' && !settings_.softReturns) closeAtLineEnd();
  if (c > 31) prepareForPrintable();
  if (c != kCarriageReturn && c != kControlZ) target_.put(static_cast<char>(c));
}

}  // namespace icaddlint
