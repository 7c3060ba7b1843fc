#pragma once

// A sink that keeps a run's findings, bounded, for the renderers that write
// them at the end.

#include <array>
#include <cstdint>
#include <vector>

#include "findings/file_report.h"
#include "findings/sink.h"

namespace icaddlint {

// Keeps a run's findings for the renderers that write them at the end: up
// to kMaxOccurrences per rule, the rest counted, so memory stays bounded
// whatever the file.
class FindingList : public FindingSink {
 public:
  bool wantsRepairs() const override { return true; }
  void statistics(const Statistics& statistics) override { statistics_ = statistics; }
  void legalTags(const std::vector<CensusEntry>& tags) override { legalTags_ = tags; }
  // The unknown tags of a run that switches their rule off are kept for the
  // census alone, as many as would be listed.
  void switchedOff(const Finding& finding) override;

  std::vector<Finding>& findings() { return findings_; }
  // The unknown tags kept for the census alone, to be located as the
  // findings are.
  std::vector<Finding>& censusOnly() { return censusOnly_; }
  // The report of the file: the findings in the order of their places in
  // the source (once located), whole-file findings last; the census.
  FileReport takeReport();

 protected:
  void take(const Finding& finding) override;

 private:
  std::vector<Finding> findings_;
  std::vector<Finding> censusOnly_;
  std::array<int64_t, kRuleCount> listed_{};
  std::array<int64_t, kRuleCount> notListed_{};
  Statistics statistics_;
  std::vector<CensusEntry> legalTags_;
};

}  // namespace icaddlint
