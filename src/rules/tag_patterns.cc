/*
 * Applies the tag-pairing rules to one tag code at a time, updating the shared open-tag state and
 * handing breaches to the outcomes. handleTag sorts codes into paired, unpaired and unknown, and
 * endOfInput must come once after the last tag. With a ClosedInstances set, the same steps also
 * mark closed and text-holding start tags.
 */
#include "rules/tag_patterns.h"

namespace icaddlint {

// Must directly follow a pop, while the depth still indexes the popped entry's slot. A text count
// that has changed since the push means the tag holds text.
void TagPatterns::popped() {
  if (closings_ != nullptr && textRead_ != textAtPush_[openTags_.stackDepth()])
    closings_->markHoldsText(openTags_.poppedInstance());
}

void TagPatterns::handlePairedStart(TagCode s) {
  outcomes_.pairedTagRead();
  if (openTags_.isOpen(s)) {
    // Asked before the pop: popOpenTag gives 0 on an empty stack, and popped() would then mark an
    // entry that never came off.
    bool anyOpen = openTags_.stackDepth() > 0;
    openTags_.popOpenTag();  // whatever is on top, not necessarily s
    if (anyOpen) popped();
    outcomes_.startedTwice(s);
  }
  if (TagCode k = TagTable[s].requiredContainer; k != 0 && !openTags_.isOpen(k))
    outcomes_.missingContainer(s, k);
  if (int zone = TagTable[s].zone; zone != 0) {
    TagCode h = openTags_.zoneHolder(zone);
    if (h != s && h >= 0) {
      bool anyOpen = openTags_.stackDepth() > 0;
      openTags_.popOpenTag();
      if (anyOpen) popped();
      outcomes_.zoneTaken(s, h);
    }
  }
  openTags_.claimZone(s);
  openTags_.markOpen(s, scan_.position, scan_.line, scan_.index());
  outcomes_.tagKept();
  if (closings_ != nullptr && openTags_.stackDepth() < OpenTagState::kOpenTagStackCapacity)
    textAtPush_[openTags_.stackDepth()] = textRead_;
  // The number is used up even if a full stack refuses the push, so instances stay in step with
  // the start tags read.
  openTags_.pushOpenTag(s, startTagsRead_++);
}

void TagPatterns::handlePairedEnd(TagCode s) {
  outcomes_.pairedTagRead();
  bool keepEndTag = openTags_.isOpen(s) || outcomes_.notStarted(s);
  // A container ended while one of its members is the innermost open tag.
  if (TagCode t = openTags_.topOpenTag(); TagTable[t].requiredContainer == s && s != 0)
    outcomes_.memberOnTop(t, s);
  bool anyOpen = openTags_.stackDepth() > 0;
  TagCode p = openTags_.popOpenTag();
  if (anyOpen) popped();
  // An empty stack also pops as 0, so comparing codes alone would not prove that an entry came
  // off.
  if (p == s && anyOpen && closings_ != nullptr) closings_->markClosed(openTags_.poppedInstance());
  if (p != s) keepEndTag = outcomes_.mismatch(p, s, keepEndTag);
  if (keepEndTag) outcomes_.endTagKept();
  openTags_.releaseZone(s);
  openTags_.markClosed(s);
  tags_.clearImplicitEndTag();
}

void TagPatterns::endOfInput() {
  if (closings_ != nullptr) {
    for (int depth = openTags_.stackDepth(); depth > 0;) {
      // The depth drops first so that poppedInstance reads the entry just uncovered: from depth 2,
      // slot 1 and then slot 0.
      openTags_.setStackDepth(--depth);
      if (textRead_ != textAtPush_[depth]) closings_->markHoldsText(openTags_.poppedInstance());
    }
    return;  // a pass that only marks reports nothing
  }
  outcomes_.endOfInput();
}

void TagPatterns::handleTag(TagCode code) {
  if (isStartCode(code)) {
    if (isPaired(code)) {
      handlePairedStart(code);
    } else {
      outcomes_.tagKept();  // unpaired tags keep their attributes
    }
  } else if (isEndCode(code)) {
    TagCode s = code - kEndTagOffset;
    if (isPaired(s)) {
      handlePairedEnd(s);
    } else {
      outcomes_.tagKept();
    }
  } else {
    outcomes_.unknownTag();  // they only count in the census; the fixer drops them
  }
  openTags_.recomputeAnyTagOpen();
  if (closings_ != nullptr) closings_->progress(startTagsRead_, openTags_);
}

}  // namespace icaddlint
