/*
 * Findings gather here during a run, each rule under its own cap, and takeReport then sorts them
 * by place, builds the census from the unknown tags and the legal ones, and moves the result out.
 * Places have to be located before that call for source offsets to decide the order.
 */
#include "findings/finding_list.h"

#include <algorithm>
#include <initializer_list>

namespace icaddlint {

void FindingList::take(const Finding& finding) {
  auto rule = static_cast<std::size_t>(finding.rule);
  if (listed_[rule] == static_cast<int64_t>(kMaxOccurrences)) {
    ++notListed_[rule];
    return;
  }
  ++listed_[rule];
  findings_.push_back(finding);
}

void FindingList::switchedOff(const Finding& finding) {
  auto rule = static_cast<std::size_t>(finding.rule);
  // Both lists draw on the same per-rule quota; past it, nothing is counted here, unlike in take.
  if (finding.rule != Rule::kUnknownTag || listed_[rule] == static_cast<int64_t>(kMaxOccurrences)) return;
  ++listed_[rule];
  censusOnly_.push_back(finding);
}

FileReport FindingList::takeReport() {
  FileReport report;
  auto key = [](const Finding& finding) {
    const Place& place = finding.place;
    if (place.wholeFile()) return INT64_MAX;
    // A place without a source offset falls back on its stream position, less one to count from 0:
    // position 1 gives key 0.
    return place.sourceOffset >= 0 ? place.sourceOffset : place.position - 1;
  };
  auto byPlace = [&key](std::vector<Finding>& findings) {
    // Stable, so findings at one place keep the order they were taken in.
    std::stable_sort(findings.begin(), findings.end(),
                     [&key](const Finding& a, const Finding& b) { return key(a) < key(b); });
  };
  byPlace(findings_);
  byPlace(censusOnly_);
  report.findings = std::move(findings_);
  report.notListed = notListed_;
  report.statistics = statistics_;
  std::size_t unknown = censusOnly_.size();
  // Reads report.findings, since findings_ has been moved from.
  for (const Finding& finding : report.findings) unknown += finding.rule == Rule::kUnknownTag;
  report.census.reserve(unknown + legalTags_.size());
  for (const std::vector<Finding>* findings : {&report.findings, &censusOnly_})
    for (const Finding& finding : *findings)
      if (finding.rule == Rule::kUnknownTag) report.census.push_back({finding.text, finding.count, false});
  censusOnly_.clear();
  for (CensusEntry& entry : legalTags_) report.census.push_back(std::move(entry));
  report.errors = errors();
  report.warnings = warnings();
  report.notes = notes();
  report.classicErrors = classicErrors();
  return report;
}

}  // namespace icaddlint
