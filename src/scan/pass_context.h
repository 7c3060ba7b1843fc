#pragma once

// The context of the passes: everything one check or fix run works on.

#include <memory>

#include "findings/char_stats.h"
#include "findings/check_outcomes.h"
#include "findings/file_report.h"
#include "findings/occurrence_log.h"
#include "findings/sink.h"
#include "findings/tag_census.h"
#include "platform/output_stream.h"
#include "read/char_reader.h"
#include "read/scan_state.h"
#include "repair/repairer.h"
#include "rules/interlace_log.h"
#include "rules/open_tag_state.h"
#include "rules/tag_patterns.h"
#include "tags/tag_reader.h"

namespace icaddlint {

// Everything one check or fix run works on, created fresh for each run. A
// run given a target is a fix run: it repairs the tag patterns in the
// target; any other is a check run, which reports them.
class PassContext {
 public:
  PassContext(const RunSettings& runSettings, FindingSink& sink, OutputStream* target, OccurrenceLog* log)
      : settings(runSettings),
        findings(sink),
        occurrences(log),
        repair(target != nullptr
                   ? std::make_unique<Repairer>(*target, settings, openTags, tags, census, scan, sink)
                   : nullptr),
        check(target == nullptr ? std::make_unique<CheckOutcomes>(sink, openTags, scan, interlaces)
                                : nullptr),
        patterns(openTags, tags, scan, repair != nullptr ? static_cast<PatternOutcomes&>(*repair) : *check) {
    stats.locateOccurrencesIn(log);
  }
  PassContext(const PassContext&) = delete;
  PassContext& operator=(const PassContext&) = delete;

  bool fixing() const { return repair != nullptr; }

  const RunSettings settings;
  FindingSink& findings;
  OccurrenceLog* const occurrences;  // null unless every occurrence is to be located
  CharReader reader;
  ScanState scan;
  TagReader tags;
  OpenTagState openTags;
  TagCensus census;
  CharStats stats;
  InterlaceLog interlaces;               // check run: for the second pass
  std::unique_ptr<Repairer> repair;      // fix run
  std::unique_ptr<CheckOutcomes> check;  // check run
  TagPatterns patterns;
};

}  // namespace icaddlint
