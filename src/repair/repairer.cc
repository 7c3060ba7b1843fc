#include "repair/repairer.h"

#include <array>
#include <string>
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

void Repairer::recordInsertion(Rule rule, TagCode startCode, bool endTag, const Place& at) {
  Finding finding{rule};
  finding.tag = endTag ? startCode + kEndTagOffset : startCode;
  finding.text = endTag ? "</" + std::string(kNames[startCode].substr(1)) : std::string(kNames[startCode]);
  finding.place = at;
  finding.targetOffset = static_cast<int64_t>(target_.bytesWritten());
  sink_.add(finding);
}

void Repairer::recordDeletion(Rule rule, TagCode tag, const Place& first, const Place& last) {
  Finding finding{rule};
  finding.tag = tag;
  finding.text = std::string(tags_.tagTextCopy());
  finding.place = first;
  finding.related = last;
  finding.targetOffset = static_cast<int64_t>(target_.bytesWritten());
  sink_.add(finding);
}

void Repairer::pairedTagRead() {
  if (settings_.keepAttributes) return;
  std::string_view copy = tags_.tagTextCopy();
  auto start = static_cast<std::size_t>(tags_.attributeStart());
  // The attributes run from the blank that began them to the ">".
  if (recording_ && start + 1 < copy.size()) {
    Finding finding{Rule::kRepairAttributesStripped};
    finding.text = std::string(copy.substr(start, copy.size() - start - 1));
    auto blank = static_cast<int64_t>(start);
    finding.place = Place::at(scan_.tagStart + blank, scan_.line, scan_.tagStartIndex + blank);
    finding.related = Place::at(scan_.position, scan_.line, scan_.index() - 1);
    finding.targetOffset = static_cast<int64_t>(target_.bytesWritten()) + static_cast<int64_t>(start);
    sink_.add(finding);
  }
  tags_.stripAttributes();
}

void Repairer::writeStartTag(TagCode startCode) {
  target_.write(kNames[startCode]);
  openTags_.markOpen(startCode, scan_.position, scan_.line, scan_.index());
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
    insertEndTag(expected);
    writeEndTag(got);
    openTags_.popOpenTag();
    return false;
  }
  Finding finding{Rule::kTagMismatch};
  finding.tag = expected;
  finding.other = got;
  finding.place = scan_.place();
  sink_.add(finding);
  return true;
}

void Repairer::checkEmptied(TagCode code) {
  int64_t instance = openTags_.poppedInstance();
  if (firstEmptied_ || closed_ == nullptr || !closed_->holdsText(instance)) return;
  if (writtenAtPush_[openTags_.stackDepth()] != textWritten_) return;
  Finding finding{Rule::kRepairTagEmptied};
  finding.tag = code;
  finding.place =
      Place::at(openTags_.startPosition(code), openTags_.startLine(code), openTags_.startIndex(code));
  finding.targetOffset = static_cast<int64_t>(target_.bytesWritten());
  firstEmptied_ = finding;
  if (recording_) sink_.add(finding);
}

void Repairer::unknownTag() {
  noteDeletion(Rule::kRepairUnknownTagDropped, kNoTag, tagStart(), scan_.place());
  // A name begins with a letter; a "<" before anything else is text.
  std::string_view text = tags_.tagTextCopy();
  std::size_t first = text.size() > 1 && text[1] == '/' ? 2 : 1;
  auto c = static_cast<unsigned char>(first < text.size() ? text[first] : '>');
  bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' || c == '?';
  if (!name && text.size() > first + 1) noteLostText();
}

void Repairer::noteLostText() {
  if (firstLost_) return;
  Finding finding{Rule::kRepairTextLost};
  finding.text = std::string(tags_.tagTextCopy());
  finding.place = tagStart();
  finding.targetOffset = static_cast<int64_t>(target_.bytesWritten());
  firstLost_ = finding;
  if (recording_) sink_.add(finding);
}

void Repairer::endOfInput() {
  if (openTags_.stackDepth() > kClosedAtEnd) openTags_.setStackDepth(kClosedAtEnd);
  // What is inserted at the end stands after the last character.
  auto close = [this](TagCode code) {
    noteInsertion(Rule::kRepairEndTagInserted, code, true, scan_.place(1));
    writeEndTag(code);
  };
  while (openTags_.stackDepth() > 0) {
    TagCode code = openTags_.popOpenTag();
    checkEmptied(code);
    close(code);
  }
  for (TagCode code = 0; code < kTagCount; ++code)
    if (openTags_.isOpen(code) && isPaired(code)) close(code);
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
    checkEmptied(e);
    noteInsertion(Rule::kRepairLineEndClosing, e, true, scan_.place());
    writeEndTag(e);
  }
}

void Repairer::insertParagraph(const Place& at) {
  noteInsertion(Rule::kRepairParagraphInserted, 0, false, at);
  writeStartTag(0);
  census_.add(0);
  push(0);
  openTags_.setAnyTagOpen();
}

// The first printable character after a line end that closed an item opens
// an item of the same kind in the list kept open.
void Repairer::continueItem(const Place& at) {
  TagCode m = openTags_.slot(1);
  TagCode container = openTags_.slot(0);
  if (openTags_.stackDepth() != 1 || TagTable[m].requiredContainer != container || container == 0) return;
  noteInsertion(Rule::kRepairItemContinued, m, false, at);
  writeStartTag(m);
  census_.add(m);
  push(m);
}

void Repairer::prepareForPrintable(const Place& first) {
  if (!settings_.insertParagraphs) return;
  if (!openTags_.anyTagOpen()) insertParagraph(first);
  continueItem(first);
}

void Repairer::followTextPath(int c) {
  if (c == '\n' && !settings_.softReturns) closeAtLineEnd();
  if (c > 31) prepareForPrintable(scan_.place());
  if (c > ' ') wroteText();
  if (c != kCarriageReturn && c != kControlZ) target_.put(static_cast<char>(c));
}

}  // namespace icaddlint
