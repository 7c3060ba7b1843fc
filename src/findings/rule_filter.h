#pragma once

// The one filter of the rules switched off (--disable, a configuration's
// "off"), which a file's run puts before its report.

#include <array>
#include <cstddef>
#include <vector>

#include "findings/file_report.h"
#include "findings/finding.h"
#include "findings/sink.h"

namespace icaddlint {

using DisabledRules = std::array<bool, kRuleCount>;

inline bool anyDisabled(const DisabledRules& disabled) {
  for (bool off : disabled)
    if (off) return true;
  return false;
}

// Passes on the findings of the rules that are not switched off; it counts
// them all, so that the run goes as it would, while the report behind it
// counts only those it was given. What it drops it shows the report as
// switched off, for the census.
class RuleFilter : public FindingSink {
 public:
  RuleFilter(FindingSink& inner, const DisabledRules& disabled) : inner_(inner), disabled_(disabled) {}
  bool wantsRepairs() const override { return inner_.wantsRepairs(); }
  void beginRun(bool fixRun) override { inner_.beginRun(fixRun); }
  void leastRepairRun() override { inner_.leastRepairRun(); }
  void milestone(Milestone milestone) override { inner_.milestone(milestone); }
  void statistics(const Statistics& statistics) override { inner_.statistics(statistics); }
  void legalTags(const std::vector<CensusEntry>& tags) override { inner_.legalTags(tags); }
  void switchedOff(const Finding& finding) override { inner_.switchedOff(finding); }
  void endRun() override { inner_.endRun(); }

 protected:
  void take(const Finding& finding) override {
    if (disabled_[static_cast<std::size_t>(finding.rule)]) inner_.switchedOff(finding);
    else inner_.add(finding);
  }

 private:
  FindingSink& inner_;
  const DisabledRules& disabled_;
};

}  // namespace icaddlint
