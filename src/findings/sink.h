#pragma once

// Where a run sends its findings as they come, with the points at which the
// classic report starts and sums up its sections.

#include <array>
#include <cstdint>
#include <vector>

#include "findings/file_report.h"
#include "findings/finding.h"

namespace icaddlint {

// The points of a run at which the classic report starts a section or sums
// one up; other renderers may ignore them.
enum class Milestone {
  kSecondPass,      // the check found no error in the first pass and reads again
  kPatternsDone,    // every tag-pattern finding is in
  kCharacterUsage,  // the character findings follow
  kReturnRuns,      // the runs of returns follow
  kCensus,          // the census findings follow
};

// What a run's sink counted.
struct FindingCounts {
  int64_t classicErrors = 0;  // the errors the classic report counts
  int64_t errors = 0;         // the modern form's
  int64_t warnings = 0;
  int64_t notes = 0;
};

// Receives a run's findings in the order the run makes them, and counts
// them by their modern severity, and the errors the classic report counts:
// the exit status of either form is what the sink counted.
class FindingSink {
 public:
  virtual ~FindingSink() = default;

  void add(const Finding& finding) {
    const RuleInfo& info = ruleInfo(finding.rule);
    ++counts_[static_cast<std::size_t>(info.severity())];
    if (info.classicError()) ++classicErrors_;
    take(finding);
  }
  int64_t errors() const { return counts_[0]; }
  int64_t warnings() const { return counts_[1]; }
  int64_t notes() const { return counts_[2]; }
  int64_t classicErrors() const { return classicErrors_; }
  FindingCounts counts() const { return {classicErrors_, counts_[0], counts_[1], counts_[2]}; }

  // Whether the fix run is to record each repair it makes, as a note.
  virtual bool wantsRepairs() const { return false; }
  virtual void beginRun(bool /*fixRun*/) {}
  // Before beginRun of a fix run by the fewest edits, which closes nothing
  // at line ends.
  virtual void leastRepairRun() {}
  virtual void milestone(Milestone /*milestone*/) {}
  // The first pass's counts, after the last character finding.
  virtual void statistics(const Statistics& /*statistics*/) {}
  // The legal tags that occur, after the unknown ones.
  virtual void legalTags(const std::vector<CensusEntry>& /*tags*/) {}
  // A finding of a rule switched off, which the sink neither counts nor
  // reports; an unknown tag's still is a line of the census.
  virtual void switchedOff(const Finding& /*finding*/) {}
  virtual void endRun() {}

 protected:
  virtual void take(const Finding& finding) = 0;

 private:
  std::array<int64_t, 3> counts_{};
  int64_t classicErrors_ = 0;
};

// Only counts.
class CountingSink : public FindingSink {
 protected:
  void take(const Finding&) override {}
};

}  // namespace icaddlint
