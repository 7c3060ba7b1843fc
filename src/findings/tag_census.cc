/*
 * Reads the census by tag code and hands the sink the unknown tags as single findings, but the
 * legal ones as one list, even when it is empty.
 */
#include "findings/tag_census.h"

#include <string>

namespace icaddlint {

void emitTagCensus(FindingSink& sink, const TagCensus& census, const UnknownTagRegistry& registry,
                   const OccurrenceLog* log) {
  for (std::size_t k = 0; k < registry.size(); ++k) {
    // TagCensus keeps unknown tags by code minus this base, so k must be the registry's own index.
    TagCode code = kUnknownTagBase + static_cast<TagCode>(k);
    Finding finding{Rule::kUnknownTag};
    finding.tag = code;
    finding.text = registry.text(k);
    finding.count = census.count(code);
    if (log != nullptr) {
      log->attach(finding, code, finding.count);
      if (!finding.occurrences.empty()) finding.place = finding.occurrences.front();
    }
    sink.add(finding);
  }
  std::vector<CensusEntry> legal;
  std::size_t used = 0;
  // Each comparison adds 0 or 1: a tag seen both as start and end tag needs two entries.
  for (TagCode code = 0; code < kEndTagOffset; ++code)
    used += (census.count(code) != 0) + (census.count(code + kEndTagOffset) != 0);
  legal.reserve(used);
  for (TagCode code = 0; code < kEndTagOffset; ++code) {
    if (census.count(code) != 0) legal.push_back({TagTable[code].name, census.count(code), true});
    // The + 1 skips the name's own "<", so <para> is listed as </para>.
    if (census.count(code + kEndTagOffset) != 0)
      legal.push_back(
          {std::string("</") + (TagTable[code].name + 1), census.count(code + kEndTagOffset), true});
  }
  sink.legalTags(legal);
  if (registry.size() != 0) sink.add(Finding{Rule::kGlobalReplaceAdvice});
}

}  // namespace icaddlint
