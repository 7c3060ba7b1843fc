#pragma once

#include <cstdint>

#include "check/interlace_log.h"
#include "check/open_tag_state.h"
#include "driver/options.h"
#include "fix/char_reader.h"
#include "platform/output_stream.h"
#include "report/char_stats.h"
#include "report/tag_census.h"
#include "tags/tag_reader.h"

namespace icaddlint {

struct ScanState {
  int64_t position = 0;  // characters taken in this pass; the first is 1
  int32_t line = 1;
  int current = 0;  // the character just taken
  bool insideTag = false;

  void reset() { *this = ScanState{}; }
};

// Everything one check or fix run works on, created fresh for each run.
struct Run {
  Run(const RunOptions& runOptions, OutputStream& reportStream, OutputStream* targetStream)
      : options(runOptions), report(reportStream), target(targetStream) {}

  RunOptions options;
  OutputStream& report;
  OutputStream* target;  // the repaired copy; null in a check run
  CharReader reader;
  ScanState scan;
  TagReader tags;
  OpenTagState openTags;
  TagCensus census;
  CharStats stats;
  InterlaceLog interlaces;  // check run: for the second pass
  int32_t errorCount = 0;
};

}  // namespace icaddlint
