#pragma once

// Where each counted character or unknown tag stood, for the formats that
// locate every occurrence.

#include <array>
#include <cstdint>
#include <vector>

#include "findings/finding.h"

namespace icaddlint {

// Where each counted character or unknown tag stood, for the formats that
// locate every occurrence: up to kMaxOccurrences per rule, the rest only
// counted. A check that reports a count reads its occurrences from here.
class OccurrenceLog {
 public:
  void note(Rule rule, int32_t code, const Place& place) {
    std::vector<Entry>& entries = entries_[static_cast<std::size_t>(rule)];
    if (entries.size() < kMaxOccurrences) entries.push_back({code, place});
  }

  // Adds to finding the listed occurrences of code (any code when code is
  // -1) under its rule, of total in all.
  void attach(Finding& finding, int32_t code, int64_t total) const {
    for (const Entry& entry : entries_[static_cast<std::size_t>(finding.rule)]) {
      if (code != -1 && entry.code != code) continue;
      finding.occurrences.push_back(entry.place);
    }
    finding.occurrencesNotListed = total - static_cast<int64_t>(finding.occurrences.size());
  }

 private:
  struct Entry {
    int32_t code;
    Place place;
  };
  std::array<std::vector<Entry>, kRuleCount> entries_;
};

}  // namespace icaddlint
