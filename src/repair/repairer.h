#pragma once

// A fix run's outcomes of the tag patterns: each breach is repaired in the
// target, and text outside tags goes through the text path.

#include <optional>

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
      : target_(target),
        settings_(settings),
        openTags_(openTags),
        tags_(tags),
        census_(census),
        scan_(scan),
        sink_(sink),
        recording_(sink.wantsRepairs()) {}

  void pairedTagRead() override;
  void startedTwice(TagCode tag) override { insertEndTag(tag); }
  void missingContainer(TagCode, TagCode container) override {
    noteInsertion(Rule::kRepairStartTagInserted, container, false, tagStart());
    writeStartTag(container);
  }
  void zoneTaken(TagCode, TagCode holder) override { insertEndTag(holder); }
  void tagKept() override {
    writtenAtPush_[openTags_.stackDepth()] = textWritten_;  // for the tag pushed next, if any
    target_.write(tags_.tagTextCopy());
  }
  bool notStarted(TagCode tag) override {  // the end tag is dropped
    noteDeletion(Rule::kRepairEndTagDropped, tag, tagStart(), scan_.place());
    return false;
  }
  void memberOnTop(TagCode member, TagCode) override {
    openTags_.popOpenTag();
    insertEndTag(member);
  }
  bool mismatch(TagCode expected, TagCode got, bool endTagKept) override;
  void endTagKept() override;
  void unknownTag() override;
  // The tag being collected was given up at the length limit: its
  // characters never reach the target.
  void tagGivenUp() { noteLostText(); }
  void endOfInput() override;

  // A character outside tags.
  void followTextPath(int c);
  // Text above the blank went to the target.
  void wroteText() { ++textWritten_; }
  // The first tag that held text in the source and was closed in the target
  // with none, and where it started.
  const std::optional<Finding>& firstEmptied() const { return firstEmptied_; }
  // The first text of the source that the target lacks, where a "<" that
  // begins no tag was taken for one.
  const std::optional<Finding>& firstLost() const { return firstLost_; }
  // What the text path does before the printable character at position is
  // copied: a run of printable characters needs it only once, before its
  // first.
  void prepareForPrintable(const Place& first);
  OutputStream& target() { return target_; }
  // The start tags of the source that their own end tags close: a line end
  // leaves them open.
  void keepOpenAtLineEnds(const ClosedInstances* closed) { closed_ = closed; }

 private:
  // By its table name, recorded as open (no stack entry, no census count).
  void writeStartTag(TagCode startCode);
  // By its table name, recorded as closed, open or not (the stack stays).
  void writeEndTag(TagCode startCode);
  // Before the tag being handled, recorded as inserted there.
  void insertEndTag(TagCode startCode) {
    noteInsertion(Rule::kRepairEndTagInserted, startCode, true, tagStart());
    writeEndTag(startCode);
  }
  void closeAtLineEnd();
  // The popped tag code is about to be closed: is it left empty?
  void checkEmptied(TagCode code);
  void push(TagCode code) {
    writtenAtPush_[openTags_.stackDepth()] = textWritten_;
    openTags_.pushOpenTag(code);
  }
  void insertParagraph(const Place& at);
  void continueItem(const Place& at);
  Place tagStart() const { return Place::at(scan_.tagStart, scan_.line, scan_.tagStartIndex); }
  // A repair, for the sinks that list them: inserted before the character
  // at position, or the characters from first to last deleted.
  void noteInsertion(Rule rule, TagCode startCode, bool endTag, const Place& at) {
    if (recording_) recordInsertion(rule, startCode, endTag, at);
  }
  void noteDeletion(Rule rule, TagCode tag, const Place& first, const Place& last) {
    if (recording_) recordDeletion(rule, tag, first, last);
  }
  void recordInsertion(Rule rule, TagCode startCode, bool endTag, const Place& at);
  void recordDeletion(Rule rule, TagCode tag, const Place& first, const Place& last);

  OutputStream& target_;
  const RunSettings& settings_;
  OpenTagState& openTags_;
  TagReader& tags_;
  TagCensus& census_;
  const ScanState& scan_;
  FindingSink& sink_;
  const bool recording_;
  const ClosedInstances* closed_ = nullptr;
  int64_t textWritten_ = 0;
  int64_t writtenAtPush_[OpenTagState::kOpenTagStackCapacity + 1] = {};
  std::optional<Finding> firstEmptied_;
  std::optional<Finding> firstLost_;
  void noteLostText();
};

}  // namespace icaddlint
