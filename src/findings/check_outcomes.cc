/*
 * Turns what a check run learns about the nesting of tags into findings. The callbacks for a
 * breach build a finding with here, at the place the scan has reached, and add it to the sink at
 * once. Overlaps go to the interlace log instead, and endOfInput looks through the tags still
 * open.
 */
#include "findings/check_outcomes.h"

namespace icaddlint {

namespace {

Place startOf(const OpenTagState& openTags, TagCode tag) {
  Place place;
  place.position = openTags.startPosition(tag);
  place.line = openTags.startLine(tag);
  place.index = openTags.startIndex(tag);
  return place;
}

}  // namespace

Finding CheckOutcomes::here(Rule rule, TagCode tag, TagCode other) const {
  Finding finding{rule};
  finding.tag = tag;
  finding.other = other;
  finding.place = scan_.place();
  return finding;
}

void CheckOutcomes::startedTwice(TagCode tag) {
  Finding finding = here(Rule::kTagStartedTwice, tag);
  finding.related = startOf(openTags_, tag);
  sink_.add(finding);
}

void CheckOutcomes::missingContainer(TagCode tag, TagCode container) {
  sink_.add(here(Rule::kTagOutsideContainer, tag, container));
}

void CheckOutcomes::zoneTaken(TagCode tag, TagCode holder) {
  sink_.add(here(Rule::kTagInsideTag, tag, holder));
}

bool CheckOutcomes::notStarted(TagCode tag) {
  sink_.add(here(Rule::kTagNotStarted, tag));
  return true;
}

void CheckOutcomes::memberOnTop(TagCode member, TagCode container) {
  sink_.add(here(Rule::kMemberNotEnded, member, container));
}

// Overlapping tags are for the second pass to report, once the first found
// nothing else.
bool CheckOutcomes::mismatch(TagCode expected, TagCode got, bool endTagKept) {
  interlaces_.note(expected, got, scan_.position, scan_.line, scan_.index());
  // Adds no finding of its own and hands the caller's endTagKept back unchanged.
  return endTagKept;
}

void CheckOutcomes::endOfInput() {
  for (TagCode s = 0; s < kTagCount; ++s) {
    // Only paired tags are reported, in the order of their codes rather than of their places; each
    // finding stands where its tag started, not at the end of the input.
    if (!openTags_.isOpen(s) || !isPaired(s)) continue;
    Finding finding{Rule::kTagNeverFinished};
    finding.tag = s;
    finding.place = startOf(openTags_, s);
    sink_.add(finding);
  }
}

}  // namespace icaddlint
