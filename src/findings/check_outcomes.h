#pragma once

// A check run's outcomes of the tag patterns: each breach becomes a finding.

#include "findings/sink.h"
#include "read/scan_state.h"
#include "rules/interlace_log.h"
#include "rules/open_tag_state.h"
#include "rules/outcomes.h"

namespace icaddlint {

// A check run's outcomes: every breach is a finding at the place the pass
// has reached.
class CheckOutcomes final : public PatternOutcomes {
 public:
  // All four objects are held by reference and must outlive this one. The open tags and the scan
  // are read when a callback runs, so their state at that moment decides the place of a finding.
  CheckOutcomes(FindingSink& sink, const OpenTagState& openTags, const ScanState& scan,
                InterlaceLog& interlaces)
      : sink_(sink), openTags_(openTags), scan_(scan), interlaces_(interlaces) {}

  void pairedTagRead() override {}
  void startedTwice(TagCode tag) override;
  void missingContainer(TagCode tag, TagCode container) override;
  void zoneTaken(TagCode tag, TagCode holder) override;
  void tagKept() override {}
  bool notStarted(TagCode tag) override;
  void memberOnTop(TagCode member, TagCode container) override;
  bool mismatch(TagCode expected, TagCode got, bool endTagKept) override;
  void endTagKept() override {}
  void unknownTag() override {}
  void endOfInput() override;

 private:
  Finding here(Rule rule, TagCode tag, TagCode other = kNoTag) const;

  FindingSink& sink_;
  const OpenTagState& openTags_;
  const ScanState& scan_;
  InterlaceLog& interlaces_;
};

}  // namespace icaddlint
