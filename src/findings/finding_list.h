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

  std::vector<Finding>& findings() { return findings_; }
  // The report of the file: the findings in the order of their places in
  // the source (once located), whole-file findings last; the census.
  FileReport takeReport();

 protected:
  void take(const Finding& finding) override;

 private:
  std::vector<Finding> findings_;
  std::array<int64_t, kRuleCount> listed_{};
  std::array<int64_t, kRuleCount> notListed_{};
  Statistics statistics_;
  std::vector<CensusEntry> legalTags_;
};

}  // namespace icaddlint
