#pragma once

#include "findings/sink.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The classic report, written as the findings come. Every text of it is in
// classic_report.cc, with its printf format.
class ClassicReport : public FindingSink {
 public:
  explicit ClassicReport(OutputStream& out) : out_(out) {}

  void beginRun(bool fixRun) override;
  void leastRepairRun() override { softReturnsMatter_ = false; }
  void milestone(Milestone milestone) override;
  void statistics(const Statistics& statistics) override;
  void legalTags(const std::vector<CensusEntry>& tags) override;
  void endRun() override;

 protected:
  void take(const Finding& finding) override;

 private:
  OutputStream& out_;
  bool residueIntroduced_ = false;
  bool softReturnsMatter_ = true;  // to the repair: the classic fix closes tags at line ends
};

}  // namespace icaddlint
