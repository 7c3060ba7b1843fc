#pragma once

// The tag census: how often each tag occurs, and the Tag Census section.

#include <cstdint>
#include <vector>

#include "findings/occurrence_log.h"
#include "findings/sink.h"
#include "tags/tag_table.h"
#include "tags/unknown_tag_registry.h"

namespace icaddlint {

// How often each kind of tag occurs; one counter per TagCode.
class TagCensus {
 public:
  void add(TagCode code) {
    if (code < kUnknownTagBase) {
      ++known_[code];
      return;
    }
    auto index = static_cast<std::size_t>(code - kUnknownTagBase);
    if (index >= unknown_.size()) unknown_.resize(index + 1);
    ++unknown_[index];
  }
  int64_t count(TagCode code) const {
    if (code < kUnknownTagBase) return known_[code];
    auto index = static_cast<std::size_t>(code - kUnknownTagBase);
    return index < unknown_.size() ? unknown_[index] : 0;
  }

 private:
  int64_t known_[kUnknownTagBase] = {};
  std::vector<int64_t> unknown_;
};

// The Tag Census section: every text that names no tag (an error each), then
// every legal tag that occurs, then the advice when there were illegal ones.
// log, when not null, holds each unknown tag's places.
void emitTagCensus(FindingSink& sink, const TagCensus& census, const UnknownTagRegistry& registry,
                   const OccurrenceLog* log);

}  // namespace icaddlint
