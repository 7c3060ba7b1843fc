#include "scan/run_sequence.h"

#include <memory>

#include "findings/finding_list.h"
#include "findings/locate.h"
#include "render/classic_report.h"

namespace icaddlint {

int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink,
                  OutputStream* target, OccurrenceLog* log, const Passes& passes) {
  RunSettings used = settings;
  if (used.macHighBit) used.pcHighBit = false;
  auto run = std::make_unique<Run>(used, sink, target, log);
  run->reader.configure(used.macHighBit, used.pcHighBit);
  run->reader.attach(&source);
  sink.beginRun(target != nullptr);
  passes.firstPass(*run);
  Statistics statistics = run->stats.statistics();
  statistics.characters = run->scan.position;
  statistics.lines = run->scan.line;
  run->patterns.endOfInput();
  passes.secondPass(*run);
  runClosingChecks(*run);
  sink.milestone(Milestone::kCharacterUsage);
  run->stats.emitFindings(sink);
  sink.statistics(statistics);
  sink.milestone(Milestone::kCensus);
  emitTagCensus(sink, run->census, run->tags.registry(), log);
  sink.endRun();
  return sink.errors();
}

FileReport runForTools(const RunSettings& settings, InputSource& source, OutputStream* target,
                       const Passes& passes) {
  FindingList list;
  OccurrenceLog log;
  runSource(settings, source, list, target, &log, passes);
  locateFindings(list.findings(), source, settings);
  FileReport report = list.takeReport();
  report.fixRun = target != nullptr;
  report.settings = settings;
  if (settings.macHighBit) report.settings.pcHighBit = false;
  return report;
}

int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes) {
  ClassicReport classic(report);
  return runSource(settings, source, classic, target, nullptr, passes);
}

}  // namespace icaddlint
