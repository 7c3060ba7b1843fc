/*
 * Drives a check or fix run in a fixed order: first pass, end of input, second pass, closing
 * checks, then character findings, statistics and tag census. A fix run also needs a marking pass
 * over the same source, which fills a ClosedInstances that the repairer consults; it runs
 * beforehand, or beside the fix pass on a thread when ConcurrentMarking can start one. runForTools
 * and runClassic differ in the sink they give runSource and in what they do with the result.
 */
#include "scan/run_sequence.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#if !defined(__EMSCRIPTEN__)
#include <thread>
#endif

#include "findings/finding_list.h"
#include "findings/locate.h"
#include "render/classic_report.h"

namespace icaddlint {

namespace {

// A check pass of the source that only learns which start tags their own
// end tags close, for the fix pass that follows.
void markClosings(const RunSettings& settings, InputSource& source, const Passes& passes,
                  ClosedInstances& closed) {
  // With its own sink and no target, this run neither reports to the caller's sink nor repairs
  // anything.
  CountingSink counting;
  auto run = std::make_unique<Run>(settings, counting, nullptr, nullptr);
  run->reader.configure(settings.sourceEncoding());
  run->reader.attach(&source);
  run->tags.keepUnknownTexts(false);  // the marks need no unknown tag's name
  // Set before the pass so that no start tag goes unrecorded; endOfInput then marks the text held
  // by tags still open.
  run->patterns.recordClosings(&closed);
  passes.tagPatternPass(*run);
  run->patterns.endOfInput();
}

#if !defined(__EMSCRIPTEN__)
// For a large source the marking pass reads a second reader of it on a
// thread of its own while the fix pass reads: the fix pass waits only where
// it needs an answer the marking pass has not yet given. For a small source
// a thread costs more than it saves.
class ConcurrentMarking {
 public:
  // This is 1,048,576; a source of exactly that size already qualifies.
  static constexpr std::uint64_t kLargeSource = std::uint64_t{1} << 20;

  // Gives null when the size is unknown or too small, when the source offers no second reader, or
  // when no thread can be started. The caller must then do the marking itself.
  static std::unique_ptr<ConcurrentMarking> start(const RunSettings& settings, const InputSource& source,
                                                  const Passes& passes, ClosedInstances& closed) {
    std::optional<std::uint64_t> size = source.size();
    if (!size || *size < kLargeSource) return nullptr;
    std::unique_ptr<InputSource> reader = source.independentReader();
    if (reader == nullptr) return nullptr;
    auto marking = std::make_unique<ConcurrentMarking>(std::move(reader));
    closed.share();
    try {
      // Settings are copied, but the marking object, passes and closed are used by reference and
      // must outlive the thread, which the joining destructor ensures. The object stays at its
      // heap address when the pointer is returned.
      marking->thread_ = std::thread([&marking = *marking, settings, &passes, &closed] {
        try {
          markClosings(settings, marking.reader_, passes, closed);
          closed.finish();
        } catch (...) {
          // An exception leaving a thread's function would end the program, so it is handed over
          // through closed instead.
          closed.finish(std::current_exception());
        }
      });
    } catch (const std::system_error&) {
      return nullptr;  // the caller marks before its fix pass
    }
    return marking;
  }

  explicit ConcurrentMarking(std::unique_ptr<InputSource> reader) : reader_(std::move(reader), stopped_) {}
  // A fix pass given up stops the marking pass where it is.
  ~ConcurrentMarking() {
    // The flag must be set before the join, or the join would wait for the rest of the source to
    // be read.
    stopped_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  ConcurrentMarking(const ConcurrentMarking&) = delete;
  ConcurrentMarking& operator=(const ConcurrentMarking&) = delete;

 private:
  // Ends early once stopped.
  class StoppableReader : public InputSource {
   public:
    StoppableReader(std::unique_ptr<InputSource> reader, const std::atomic<bool>& stopped)
        : reader_(std::move(reader)), stopped_(stopped) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
      // A read of 0 bytes passes for the end of the source. Relaxed order is enough because the
      // flag guards no other data.
      return stopped_.load(std::memory_order_relaxed) ? 0 : reader_->read(buffer, capacity);
    }
    bool rewind() override { return reader_->rewind(); }

   private:
    std::unique_ptr<InputSource> reader_;
    const std::atomic<bool>& stopped_;
  };

  // Declared ahead of reader_, which keeps a reference to it.
  std::atomic<bool> stopped_{false};
  StoppableReader reader_;
  std::thread thread_;
};
#else
// Without threads there is never a concurrent marking, so runSource marks first.
struct ConcurrentMarking {
  static std::unique_ptr<ConcurrentMarking> start(const RunSettings&, const InputSource&, const Passes&,
                                                  ClosedInstances&) {
    return nullptr;
  }
};
#endif

}  // namespace

// Returns the sink's error count. A null target makes this a check run; log, facts and repairs may
// be null too.
int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink,
                  OutputStream* target, OccurrenceLog* log, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  RunSettings used = settings;
  // If both high-bit settings are on, the Mac one wins.
  if (used.macHighBit) used.pcHighBit = false;
  ClosedInstances closed;
  // Declared after closed and so destroyed before it: the thread is joined while the marks it
  // writes to still exist.
  std::unique_ptr<ConcurrentMarking> marking;
  if (target != nullptr) {
    marking = ConcurrentMarking::start(used, source, passes, closed);
    if (marking == nullptr) {
      markClosings(used, source, passes, closed);
      closed.finish();
      // The marking pass has read this same source, so the fix pass must start again from the
      // beginning. A concurrent marking has its own reader and leaves this one alone.
      source.rewind();
    }
  }
  auto run = std::make_unique<Run>(used, sink, target, log);
  if (run->repair != nullptr) run->repair->keepOpenAtLineEnds(&closed);
  run->reader.configure(used.sourceEncoding());
  run->reader.attach(&source);
  run->reader.reportTo(&run->stats.sourceEvents(), &run->scan);
  sink.beginRun(target != nullptr);
  passes.firstPass(*run);
  if (facts != nullptr) *facts = run->reader.facts();
  Statistics statistics = run->stats.statistics();
  // The character and line totals come from the scan state, which the first pass has just finished
  // advancing.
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
  // On a check run there is no repairer, and the caller's summary is left as it was.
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
  // Runs while the findings are still in the list, before takeReport takes them out.
  locateFindings(list.findings(), source, settings);
  FileReport report = list.takeReport();
  report.sourceFacts = facts;
  report.fixRun = target != nullptr;
  report.settings = settings;
  // Repeats the correction runSource makes on its private copy, so the report shows the settings
  // actually used.
  if (settings.macHighBit) report.settings.pcHighBit = false;
  return report;
}

int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  ClassicReport classic(report);
  return runSource(settings, source, classic, target, nullptr, passes, facts, repairs);
}

}  // namespace icaddlint
