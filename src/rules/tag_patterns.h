#pragma once

// The rules of the tag patterns, applied to each completed tag of the first
// pass.

#include "read/scan_state.h"
#include "rules/closed_instances.h"
#include "rules/open_tag_state.h"
#include "rules/outcomes.h"
#include "tags/tag_reader.h"

namespace icaddlint {

// The rules of the tag patterns, applied to each completed tag of the first
// pass: they keep the open-tag state and hand every breach to the outcomes.
class TagPatterns {
 public:
  TagPatterns(OpenTagState& openTags, TagReader& tags, const ScanState& scan, PatternOutcomes& outcomes)
      : openTags_(openTags), tags_(tags), scan_(scan), outcomes_(outcomes) {}

  void handleTag(TagCode code);
  // Every rule tested for every tag, without the quick steps of the common
  // tags: what the plain reference passes of the tests apply.
  void handleTagByEveryRule(TagCode code);
  // handleTag with outcomes of a type known here, the run's own outcomes
  // (the check run's walk passes its final type, so that the calls for
  // tags that keep the patterns, which do nothing in a check run, vanish).
  template <class Outcomes>
  void handleTagWith(TagCode code, Outcomes& outcomes);
  void endOfInput();
  // From now on every start tag its own end tag closes is marked in closed,
  // and every one that holds text when it is taken off the stack.
  void recordClosings(ClosedInstances* closed) { closings_ = closed; }
  // Text outside tags was read (for the marks of recordClosings).
  void textRead() { ++textRead_; }

 private:
  template <class Outcomes>
  bool keptQuickly(TagCode code, Outcomes& outcomes);
  template <class Outcomes>
  void handleTagFully(TagCode code, Outcomes& outcomes);
  template <class Outcomes>
  void handlePairedStart(TagCode s, Outcomes& outcomes);
  template <class Outcomes>
  void handlePairedEnd(TagCode s, Outcomes& outcomes);

  OpenTagState& openTags_;
  TagReader& tags_;
  const ScanState& scan_;
  PatternOutcomes& outcomes_;
  // The open tag on top was taken off the stack.
  void popped() {
    if (closings_ != nullptr && textRead_ != textAtPush_[openTags_.stackDepth()])
      closings_->markHoldsText(openTags_.poppedInstance());
  }

  int64_t startTagsRead_ = 0;
  ClosedInstances* closings_ = nullptr;
  int64_t textRead_ = 0;
  // The count of text read when the tag at each depth was pushed.
  int64_t textAtPush_[OpenTagState::kOpenTagStackCapacity + 1] = {};
};

template <class Outcomes>
void TagPatterns::handlePairedStart(TagCode s, Outcomes& outcomes) {
  outcomes.pairedTagRead();
  if (openTags_.isOpen(s)) {
    bool anyOpen = openTags_.stackDepth() > 0;
    openTags_.popOpenTag();  // whatever is on top, not necessarily s
    if (anyOpen) popped();
    outcomes.startedTwice(s);
  }
  if (TagCode k = TagTable[s].requiredContainer; k != 0 && !openTags_.isOpen(k))
    outcomes.missingContainer(s, k);
  if (int zone = TagTable[s].zone; zone != 0) {
    TagCode h = openTags_.zoneHolder(zone);
    if (h != s && h >= 0) {
      bool anyOpen = openTags_.stackDepth() > 0;
      openTags_.popOpenTag();
      if (anyOpen) popped();
      outcomes.zoneTaken(s, h);
    }
  }
  openTags_.claimZone(s);
  openTags_.markOpen(s, scan_.position, scan_.line, scan_.index());
  outcomes.tagKept();
  if (closings_ != nullptr && openTags_.stackDepth() < OpenTagState::kOpenTagStackCapacity)
    textAtPush_[openTags_.stackDepth()] = textRead_;
  openTags_.pushOpenTag(s, startTagsRead_++);
}

template <class Outcomes>
void TagPatterns::handlePairedEnd(TagCode s, Outcomes& outcomes) {
  outcomes.pairedTagRead();
  bool keepEndTag = openTags_.isOpen(s) || outcomes.notStarted(s);
  // A container ended while one of its members is the innermost open tag.
  if (TagCode t = openTags_.topOpenTag(); TagTable[t].requiredContainer == s && s != 0)
    outcomes.memberOnTop(t, s);
  bool anyOpen = openTags_.stackDepth() > 0;
  TagCode p = openTags_.popOpenTag();
  if (anyOpen) popped();
  if (p == s && anyOpen && closings_ != nullptr) closings_->markClosed(openTags_.poppedInstance());
  if (p != s) keepEndTag = outcomes.mismatch(p, s, keepEndTag);
  if (keepEndTag) outcomes.endTagKept();
  openTags_.releaseZone(s);
  openTags_.markClosed(s);
  tags_.clearImplicitEndTag();
}

// Most tags are a paired start tag that breaks no rule or the end tag of
// the innermost open tag: they take the steps the full rules take for them,
// in the same order, without the tests for breaches they cannot make. Any
// other tag, or any tag while closings are recorded, is left untouched for
// the full rules (false).
template <class Outcomes>
inline __attribute__((always_inline)) bool TagPatterns::keptQuickly(TagCode code, Outcomes& outcomes) {
  if (closings_ != nullptr) return false;
  if (isStartCode(code)) {
    const TagEntry& entry = TagTable[code];
    if (entry.noEndTag != 0 || openTags_.isOpen(code)) return false;
    if (entry.requiredContainer != 0 && !openTags_.isOpen(entry.requiredContainer)) return false;
    if (entry.zone != 0) {
      TagCode h = openTags_.zoneHolder(entry.zone);
      if (h != code && h >= 0) return false;
    }
    outcomes.pairedTagRead();
    openTags_.claimZone(code);
    openTags_.markOpen(code, scan_.position, scan_.line, scan_.index());
    outcomes.tagKept();
    openTags_.pushOpenTag(code, startTagsRead_++);
  } else if (isEndCode(code)) {
    TagCode s = code - kEndTagOffset;
    if (!isPaired(s) || !openTags_.isOpen(s) || openTags_.stackDepth() == 0 || openTags_.topOpenTag() != s)
      return false;
    if (TagTable[s].requiredContainer == s && s != 0) return false;
    outcomes.pairedTagRead();
    openTags_.popOpenTag();
    outcomes.endTagKept();
    openTags_.releaseZone(s);
    openTags_.markClosed(s);
    tags_.clearImplicitEndTag();
  } else {
    return false;
  }
  openTags_.recomputeAnyTagOpen();
  return true;
}

template <class Outcomes>
inline __attribute__((always_inline)) void TagPatterns::handleTagWith(TagCode code, Outcomes& outcomes) {
  if (!keptQuickly(code, outcomes)) handleTagFully(code, outcomes);
}

template <class Outcomes>
__attribute__((noinline)) void TagPatterns::handleTagFully(TagCode code, Outcomes& outcomes) {
  if (isStartCode(code)) {
    if (isPaired(code)) {
      handlePairedStart(code, outcomes);
    } else {
      outcomes.tagKept();  // unpaired tags keep their attributes
    }
  } else if (isEndCode(code)) {
    TagCode s = code - kEndTagOffset;
    if (isPaired(s)) {
      handlePairedEnd(s, outcomes);
    } else {
      outcomes.tagKept();
    }
  } else {
    outcomes.unknownTag();  // they only count in the census; the fixer drops them
  }
  openTags_.recomputeAnyTagOpen();
  if (closings_ != nullptr) closings_->progress(startTagsRead_, openTags_);
}

}  // namespace icaddlint
