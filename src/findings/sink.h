#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "findings/file_report.h"
#include "findings/finding.h"

namespace icaddlint {

// The points of a run at which the classic report starts a section or sums
// one up; other renderers may ignore them.
enum class Milestone {
  kSecondPass,       // the check found no error in the first pass and reads again
  kPatternsDone,     // every tag-pattern finding is in
  kCharacterUsage,   // the character findings follow
  kReturnRuns,       // the runs of returns follow
  kCensus,           // the census findings follow
};

// Receives a run's findings in the order the run makes them, and counts
// them by severity: the error count, and with it the exit status, is what
// the sink counted.
class FindingSink {
 public:
  virtual ~FindingSink() = default;

  void add(const Finding& finding) {
    ++counts_[static_cast<std::size_t>(finding.severity())];
    take(finding);
  }
  int64_t errors() const { return counts_[0]; }
  int64_t warnings() const { return counts_[1]; }
  int64_t notes() const { return counts_[2]; }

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
  virtual void endRun() {}

 protected:
  virtual void take(const Finding& finding) = 0;

 private:
  std::array<int64_t, 3> counts_{};
};

// Only counts.
class CountingSink : public FindingSink {
 protected:
  void take(const Finding&) override {}
};

}  // namespace icaddlint
