#pragma once

// The interface between the rules of the tag patterns and what becomes of each
// breach: a finding in a check run, a repair in a fix run.

#include "tags/tag_table.h"

namespace icaddlint {

// What becomes of each breach of the tag patterns, and of the tags that
// keep them: a check run records findings, a fix run repairs its target.
// One of the two is chosen when the run is made; the rules never ask which.
class PatternOutcomes {
 public:
  virtual ~PatternOutcomes() = default;

  // A paired start or end tag has been read, before any rule looks at it.
  virtual void pairedTagRead() = 0;
  // tag is open already; its earlier start is still marked open.
  virtual void startedTwice(TagCode tag) = 0;
  virtual void missingContainer(TagCode tag, TagCode container) = 0;
  // The zone of tag is held by holder, which has been taken off the stack.
  virtual void zoneTaken(TagCode tag, TagCode holder) = 0;
  // A start tag, paired or not, or an unpaired end tag, stands as read.
  virtual void tagKept() = 0;
  // The end tag of tag, which is not open: whether the end tag stays.
  virtual bool notStarted(TagCode tag) = 0;
  // container is ended while member is the innermost open tag.
  virtual void memberOnTop(TagCode member, TagCode container) = 0;
  // The end tag of got took expected off the stack: whether the end tag
  // still stays, given endTagKept.
  virtual bool mismatch(TagCode expected, TagCode got, bool endTagKept) = 0;
  // The paired end tag being handled stays.
  virtual void endTagKept() = 0;
  // A text in angle brackets that names no tag.
  virtual void unknownTag() = 0;
  // The input has ended with the open-tag state as it stands.
  virtual void endOfInput() = 0;
};

}  // namespace icaddlint
