#pragma once

// The character statistics of a run: the counts and first places behind the
// Character Usage section.

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "findings/file_report.h"
#include "findings/occurrence_log.h"
#include "findings/residue.h"
#include "findings/sink.h"
#include "read/source_events.h"

namespace icaddlint {

// What the reader met in a decoded source beyond plain characters, counted
// per kind and character (or ill-formed sequence), each placed at its first
// occurrence.
class SourceEventTally : public SourceEventSink {
 public:
  void locateOccurrencesIn(OccurrenceLog* log) { log_ = log; }
  void take(const SourceEvent& event) override;
  // One finding per kind and character, the kinds in the order of their
  // rules, the characters in the order of their codes.
  void emitFindings(FindingSink& sink) const;

 private:
  struct Count {
    int64_t count = 0;
    int64_t position = 0;
    int64_t line = 0;
    int64_t index = 0;
  };
  std::map<std::pair<SourceEvent::Kind, uint32_t>, Count> counts_;
  OccurrenceLog* log_ = nullptr;
};

// Per-character counts of the first pass and the findings of the Character
// Usage section made from them.
class CharStats {
 public:
  // From now on every occurrence of a character the section counts is
  // noted in log, as well as counted.
  void locateOccurrencesIn(OccurrenceLog* log) {
    log_ = log;
    sourceEvents_.locateOccurrencesIn(log);
  }
  // Where the reader reports what it meets in a decoded source.
  SourceEventSink& sourceEvents() { return sourceEvents_; }
  // A ">" taken while no tag is being collected (before the tag path runs).
  void countStrayClose(int64_t position, int64_t line, int64_t index = 0) {
    ++strayCloseCount_;
    if (log_ != nullptr) log_->note(Rule::kStrayGreaterThan, '>', Place::at(position, line, index));
  }
  // A tag given up because it reached the tag-length limit.
  void countOverlongTag() { ++overlongTagCount_; }
  // Every character the first pass takes, after its tag path: c is 0 to 255,
  // insideTag and anyTagOpen as they stand at that moment. Runs once per
  // byte of the input, so it stays inline and touches fixed arrays only.
  // index: the character's stream index where it differs from position.
  void gather(int c, bool insideTag, bool anyTagOpen, int64_t line, int64_t position, int64_t index = 0) {
    if (log_ != nullptr) noteOccurrence(c, Place::at(position, line, index));
    if (c > ' ' && !insideTag) countVisibleText(c, anyTagOpen);
    if ((c < ' ' || c > '~') && charCount_[c] == 0) {
      firstLine_[c] = line;
      firstPosition_[c] = position;
      firstIndex_[c] = index;
    }
    if (previousChar_ == '&' && c == ' ') ++ampSpaceCount_;
    ++charCount_[c];
    previousChar_ = c;
    if (c == '\n') endLine();
  }

  // The characters whose own count the section reads: control and high
  // characters and the warned ones.
  static constexpr bool isReportedCharacter(int c) { return c < ' ' || c > '~' || isResidue(c); }

  // A run of blanks and visible characters outside tags, visible of them
  // above the blank, that follows a character of the same kind: none of them
  // is a character the section reports by itself, ends a line or follows an
  // "&", so only the line and text counts move.
  void gatherPlainRun(int64_t visible, bool anyTagOpen, int last) {
    if (visible > 0) {
      if (pendingReturns_ != 0) ++returnRuns_[pendingReturns_];
      pendingReturns_ = 0;
      lineNonBlank_ += visible;
      (anyTagOpen ? enclosedCount_ : notEnclosedCount_) += visible;
    }
    previousChar_ = last;
  }

  // A plain run as gatherPlainRun takes it (visible may be 0) and the ">"
  // of the tag of a plain name that follows it, as gather takes that ">"
  // where no occurrence is noted, in one update: the ">" belongs to the line
  // but is not text of its own.
  void gatherRunAndTagClose(int64_t visible, bool anyTagOpen) {
    if (pendingReturns_ != 0) ++returnRuns_[pendingReturns_];
    pendingReturns_ = 0;
    lineNonBlank_ += visible + 1;
    (anyTagOpen ? enclosedCount_ : notEnclosedCount_) += visible;
    ++charCount_[int{'>'}];
    previousChar_ = '>';
  }

  // A character above 127 that a plain run outside tags holds, at position
  // (and index): only its own count and first place move here; the run's
  // line and text counts take it as a visible character.
  void gatherHighInRun(int c, int64_t line, int64_t position, int64_t index) {
    if (charCount_[c]++ == 0) {
      firstLine_[c] = line;
      firstPosition_[c] = position;
      firstIndex_[c] = index;
    }
  }

  // The count of each byte value, for a scan that counts in bulk the bytes
  // of characters met before (see HighPairs).
  int64_t* characterCounts() { return charCount_; }

  // Characters of a tag's name that are neither blank nor reported by
  // themselves: only the last one is remembered.
  void gatherTagRun(int last) { previousChar_ = last; }

  // The findings of the Character Usage section, in the order of the
  // classic report, with the milestones within it.
  void emitFindings(FindingSink& sink) const;
  Statistics statistics() const;

 private:
  static constexpr int kCodes = 256;
  // Runs of this many line feeds or more are counted together.
  static constexpr int kLongRun = 10;

  // A character above the blank outside a tag: it ends a run of line feeds
  // and belongs to the line; the ">" of a tag is not text of its own.
  void countVisibleText(int c, bool anyTagOpen) {
    if (pendingReturns_ != 0) ++returnRuns_[pendingReturns_];
    pendingReturns_ = 0;
    ++lineNonBlank_;
    if (c == '>') return;
    if (anyTagOpen) {
      ++enclosedCount_;
    } else {
      ++notEnclosedCount_;
    }
  }
  void endLine() {
    // Capped here, so the count can neither wrap nor index past the table.
    if (pendingReturns_ < kLongRun) ++pendingReturns_;
    if (lineNonBlank_ > maxLineNonBlank_) maxLineNonBlank_ = lineNonBlank_;
    lineNonBlank_ = 0;
  }

  void noteOccurrence(int c, const Place& place);
  Finding counted(Rule rule, int code) const;
  void emitLineLength(FindingSink& sink) const;
  void emitControlCharacters(FindingSink& sink) const;
  void emitHighCharacters(FindingSink& sink) const;
  void emitMarkupResidue(FindingSink& sink) const;
  void emitEntityMisses(FindingSink& sink) const;
  void emitReturnRuns(FindingSink& sink) const;

  // The counts that grow with the size of the file are 64-bit, so that no
  // wrapped value decides a block, however large the file.
  int64_t charCount_[kCodes] = {};
  // Where each control and high character was first met.
  int64_t firstLine_[kCodes] = {};
  int64_t firstPosition_[kCodes] = {};
  int64_t firstIndex_[kCodes] = {};
  // Index n counts runs of exactly n line feeds; the last index, longer ones.
  int64_t returnRuns_[kLongRun + 1] = {};
  int32_t pendingReturns_ = 0;
  int64_t lineNonBlank_ = 0;
  int64_t maxLineNonBlank_ = 0;
  int64_t notEnclosedCount_ = 0;
  int64_t enclosedCount_ = 0;
  int64_t strayCloseCount_ = 0;
  int64_t ampSpaceCount_ = 0;
  int64_t overlongTagCount_ = 0;
  int previousChar_ = 0;
  OccurrenceLog* log_ = nullptr;
  SourceEventTally sourceEvents_;
};

}  // namespace icaddlint
