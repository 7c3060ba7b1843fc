#include "scan/run_sequence.h"

#include <memory>

#include "findings/finding_list.h"
#include "findings/locate.h"
#include "render/classic_report.h"

namespace icaddlint {

int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink,
                  OutputStream* target, OccurrenceLog* log, const Passes& passes, SourceFacts* facts) {
  RunSettings used = settings;
  if (used.macHighBit) used.pcHighBit = false;
  auto run = std::make_unique<Run>(used, sink, target, log);
  run->reader.configure(used.sourceEncoding());
  run->reader.attach(&source);
  run->reader.reportTo(&run->stats.sourceEvents(), &run->scan);
  sink.beginRun(target != nullptr);
  passes.firstPass(*run);
  if (facts != nullptr) *facts = run->reader.facts();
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
  SourceFacts facts;
  runSource(settings, source, list, target, &log, passes, &facts);
  locateFindings(list.findings(), source, settings);
  FileReport report = list.takeReport();
  report.sourceFacts = facts;
  report.fixRun = target != nullptr;
  report.settings = settings;
  if (settings.macHighBit) report.settings.pcHighBit = false;
  return report;
}

int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes, SourceFacts* facts) {
  ClassicReport classic(report);
  return runSource(settings, source, classic, target, nullptr, passes, facts);
}

}  // namespace icaddlint
