#pragma once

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
  void endOfInput() { outcomes_.endOfInput(); }
  // From now on every start tag its own end tag closes is marked in closed.
  void recordClosings(ClosedInstances* closed) { closings_ = closed; }

 private:
  void handlePairedStart(TagCode s);
  void handlePairedEnd(TagCode s);

  OpenTagState& openTags_;
  TagReader& tags_;
  const ScanState& scan_;
  PatternOutcomes& outcomes_;
  int64_t startTagsRead_ = 0;
  ClosedInstances* closings_ = nullptr;
};

}  // namespace icaddlint
