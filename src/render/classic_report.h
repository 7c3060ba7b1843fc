#pragma once

// The classic report, written as the findings come.

#include "findings/sink.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The classic report, written as the findings come. Every text of it is in
// classic_report.cc, a table of printf formats indexed by rule.
class ClassicReport : public FindingSink {
 public:
  // With findingsOnly (-q in the modern form), the findings' lines alone,
  // each ending its line: no title, headings, counts, census or total.
  explicit ClassicReport(OutputStream& out, bool findingsOnly = false)
      : out_(out), findingsOnly_(findingsOnly) {}

  void beginRun(bool fixRun) override;
  void leastRepairRun() override { softReturnsMatter_ = false; }
  void milestone(Milestone milestone) override;
  void statistics(const Statistics& statistics) override;
  void legalTags(const std::vector<CensusEntry>& tags) override;
  void endRun() override;

 protected:
  void take(const Finding& finding) override;

 private:
  void takeAlone(const Finding& finding);

  OutputStream& out_;
  bool findingsOnly_;
  bool residueIntroduced_ = false;
  bool softReturnsMatter_ = true;  // to the repair: the classic fix closes tags at line ends
};

}  // namespace icaddlint
