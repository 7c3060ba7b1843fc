#include "driver/run_sequence.h"

#include <memory>

#include "check/structure_checks.h"
#include "version.h"

namespace icaddlint {

namespace {

void writeTitle(OutputStream& report, bool fixMode) {
  report.print("\n\nicaddlint %s -- ICADD/Texas tag checker", kVersion);
  if (fixMode) report.print("\nicaddlint %s -- ICADD/Texas tag fixer", kVersion);
  report.print("\n\n--------------- Patterns of Tag Usage ---------------");
}

}  // namespace

int32_t runCheckOrFix(RunOptions options, InputSource& source, OutputStream& report,
                      OutputStream* target, const Passes& passes) {
  if (options.macHighBit && options.pcHighBit) options.pcHighBit = false;
  auto run = std::make_unique<Run>(options, report, target);
  run->reader.configure(options.macHighBit, options.pcHighBit);
  run->reader.attach(&source);
  writeTitle(report, options.fixMode);
  passes.firstPass(*run);
  handleEndOfInput(*run);
  passes.secondPass(*run);
  runClosingChecks(*run);
  run->stats.write(report, run->errorCount);
  writeTagCensus(report, run->census, run->tags.registry(), run->errorCount);
  report.print("\n\n **** TOTAL ERRORS DETECTED = %i\n", run->errorCount);
  return run->errorCount;
}

}  // namespace icaddlint
