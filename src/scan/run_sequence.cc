#include "scan/run_sequence.h"

#include <memory>

#include "findings/finding_list.h"
#include "findings/locate.h"
#include "render/classic_report.h"

namespace icaddlint {

namespace {

// A check pass of the source that only learns which start tags their own
// end tags close, for the fix pass that follows.
ClosedInstances closedInstances(const RunSettings& settings, InputSource& source, const Passes& passes) {
  ClosedInstances closed;
  CountingSink counting;
  auto run = std::make_unique<Run>(settings, counting, nullptr, nullptr);
  run->reader.configure(settings.sourceEncoding());
  run->reader.attach(&source);
  run->patterns.recordClosings(&closed);
  passes.tagPatternPass(*run);
  run->patterns.endOfInput();
  source.rewind();
  return closed;
}

}  // namespace

int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink,
                  OutputStream* target, OccurrenceLog* log, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  RunSettings used = settings;
  if (used.macHighBit) used.pcHighBit = false;
  ClosedInstances closed;
  if (target != nullptr) closed = closedInstances(used, source, passes);
  auto run = std::make_unique<Run>(used, sink, target, log);
  if (run->repair != nullptr) run->repair->keepOpenAtLineEnds(&closed);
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
  if (repairs != nullptr && run->repair != nullptr) {
    repairs->emptiedTag = run->repair->firstEmptied();
    repairs->lostText = run->repair->firstLost();
  }
  return sink.errors();
}

FileReport runForTools(const RunSettings& settings, InputSource& source, OutputStream* target,
                       const Passes& passes, RepairSummary* repairs) {
  FindingList list;
  OccurrenceLog log;
  SourceFacts facts;
  runSource(settings, source, list, target, &log, passes, &facts, repairs);
  locateFindings(list.findings(), source, settings);
  FileReport report = list.takeReport();
  report.sourceFacts = facts;
  report.fixRun = target != nullptr;
  report.settings = settings;
  if (settings.macHighBit) report.settings.pcHighBit = false;
  return report;
}

int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  ClassicReport classic(report);
  return runSource(settings, source, classic, target, nullptr, passes, facts, repairs);
}

}  // namespace icaddlint
