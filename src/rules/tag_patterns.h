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
  void endOfInput();
  // From now on every start tag its own end tag closes is marked in closed,
  // and every one that holds text when it is taken off the stack.
  void recordClosings(ClosedInstances* closed) { closings_ = closed; }
  // Text outside tags was read (for the marks of recordClosings).
  void textRead() { ++textRead_; }

 private:
  void handlePairedStart(TagCode s);
  void handlePairedEnd(TagCode s);

  OpenTagState& openTags_;
  TagReader& tags_;
  const ScanState& scan_;
  PatternOutcomes& outcomes_;
  // The open tag on top was taken off the stack.
  void popped();

  int64_t startTagsRead_ = 0;
  ClosedInstances* closings_ = nullptr;
  int64_t textRead_ = 0;
  // The count of text read when the tag at each depth was pushed.
  int64_t textAtPush_[OpenTagState::kOpenTagStackCapacity + 1] = {};
};

}  // namespace icaddlint
