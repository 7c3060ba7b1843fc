#pragma once

#include "findings/file_report.h"
#include "findings/sink.h"
#include "findings/tag_census.h"
#include "platform/output_stream.h"
#include "read/scan_state.h"
#include "rules/closed_instances.h"
#include "rules/open_tag_state.h"
#include "rules/outcomes.h"
#include "tags/tag_reader.h"

namespace icaddlint {

// A fix run's outcomes: every breach is repaired in the target as the tags
// are copied to it, and the text outside tags goes through the text path
// (line-end closing, paragraph insertion, item continuation).
class Repairer : public PatternOutcomes {
 public:
  Repairer(OutputStream& target, const RunSettings& settings, OpenTagState& openTags, TagReader& tags,
           TagCensus& census, const ScanState& scan, FindingSink& sink)
      : target_(target), settings_(settings), openTags_(openTags), tags_(tags), census_(census),
        scan_(scan), sink_(sink) {}

  void pairedTagRead() override {
    if (!settings_.keepAttributes) tags_.stripAttributes();
  }
  void startedTwice(TagCode tag) override { writeEndTag(tag); }
  void missingContainer(TagCode, TagCode container) override { writeStartTag(container); }
  void zoneTaken(TagCode, TagCode holder) override { writeEndTag(holder); }
  void tagKept() override { target_.write(tags_.tagTextCopy()); }
  bool notStarted(TagCode) override { return false; }  // the end tag is dropped
  void memberOnTop(TagCode member, TagCode) override {
    openTags_.popOpenTag();
    writeEndTag(member);
  }
  bool mismatch(TagCode expected, TagCode got, bool endTagKept) override;
  void endTagKept() override;
  void endOfInput() override;

  // A character outside tags.
  void followTextPath(int c);
  // What the text path does before a printable character is copied: a run
  // of printable characters needs it only once, before its first.
  void prepareForPrintable();
  OutputStream& target() { return target_; }
  // The start tags of the source that their own end tags close: a line end
  // leaves them open.
  void keepOpenAtLineEnds(const ClosedInstances* closed) { closed_ = closed; }

 private:
  // By its table name, recorded as open (no stack entry, no census count).
  void writeStartTag(TagCode startCode);
  // By its table name, recorded as closed, open or not (the stack stays).
  void writeEndTag(TagCode startCode);
  void closeAtLineEnd();
  void insertParagraph();
  void continueItem();

  OutputStream& target_;
  const RunSettings& settings_;
  OpenTagState& openTags_;
  TagReader& tags_;
  TagCensus& census_;
  const ScanState& scan_;
  FindingSink& sink_;
  const ClosedInstances* closed_ = nullptr;
};

}  // namespace icaddlint
