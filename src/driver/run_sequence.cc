#include "driver/run_sequence.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#if !defined(__EMSCRIPTEN__)
#include <thread>
#endif

#include "driver/piped_output.h"
#include "findings/finding_list.h"
#include "findings/locate.h"
#include "platform/small_file.h"
#include "render/classic_report.h"
#include "repair/least_change.h"

namespace icaddlint {

namespace {

// A check pass of the source that only learns which start tags their own
// end tags close, for the fix pass that follows.
void markClosings(const RunSettings& settings, InputSource& source, const Passes& passes,
                  ClosedInstances& closed) {
  CountingSink counting;
  auto run = std::make_unique<PassContext>(settings, counting, nullptr, nullptr);
  run->reader.configure(settings.encoding);
  run->reader.attach(&source);
  run->tags.keepUnknownTexts(false);  // the marks need no unknown tag's name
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
  static std::unique_ptr<ConcurrentMarking> start(const RunSettings& settings, const InputSource& source,
                                                  const Passes& passes, ClosedInstances& closed) {
    std::optional<std::uint64_t> size = source.size();
    if (!size || *size < kSmallFileLimit) return nullptr;
    std::unique_ptr<InputSource> reader = source.independentReader();
    if (reader == nullptr) return nullptr;
    auto marking = std::make_unique<ConcurrentMarking>(std::move(reader));
    closed.share();
    try {
      marking->thread_ = std::thread([&marking = *marking, settings, &passes, &closed] {
        try {
          markClosings(settings, marking.reader_, passes, closed);
          closed.finish();
        } catch (...) {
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
      return stopped_.load(std::memory_order_relaxed) ? 0 : reader_->read(buffer, capacity);
    }
    bool rewind() override { return reader_->rewind(); }

   private:
    std::unique_ptr<InputSource> reader_;
    const std::atomic<bool>& stopped_;
  };

  std::atomic<bool> stopped_{false};
  StoppableReader reader_;
  std::thread thread_;
};
#else
struct ConcurrentMarking {
  static std::unique_ptr<ConcurrentMarking> start(const RunSettings&, const InputSource&, const Passes&,
                                                  ClosedInstances&) {
    return nullptr;
  }
};
#endif

// The report of a fix run by the fewest edits: the source's findings as a
// check finds them, less the tag faults the repair resolves, and the
// repairs. The end of the run waits for the repairs.
class LeastRepairReport : public FindingSink {
 public:
  explicit LeastRepairReport(FindingSink& inner) : inner_(inner) {}
  bool wantsRepairs() const override { return inner_.wantsRepairs(); }
  void beginRun(bool) override {
    inner_.leastRepairRun();
    inner_.beginRun(true);
  }
  void milestone(Milestone milestone) override { inner_.milestone(milestone); }
  void statistics(const Statistics& statistics) override { inner_.statistics(statistics); }
  void legalTags(const std::vector<CensusEntry>& tags) override { inner_.legalTags(tags); }
  void endRun() override {}
  // What the check of the source found, by rule.
  const std::array<int64_t, kRuleCount>& found() const { return found_; }

 protected:
  void take(const Finding& finding) override {
    // The repair mends the faults of the tags, but for a "<" without its
    // ">", which it writes as text; the advice to repair goes with them.
    Rule rule = finding.rule;
    ++found_[static_cast<std::size_t>(rule)];
    bool mended = isTagFault(rule) && rule != Rule::kUnterminatedTag && rule != Rule::kBadFile;
    if (!mended && rule != Rule::kFixAdvice) inner_.add(finding);
  }

 private:
  FindingSink& inner_;
  std::array<int64_t, kRuleCount> found_{};
};

// Each edit of the repair as the finding of its repair rule.
class EditFindings : public RepairEditSink {
 public:
  explicit EditFindings(FindingSink& sink) : sink_(sink) {}
  void edit(const RepairEdit& edit) override {
    using Kind = RepairEdit::Kind;
    Finding finding;
    finding.tag = edit.tag;
    finding.place = Place::at(edit.position, edit.line, edit.position);
    finding.targetOffset = edit.copyOffset;
    auto spanned = [&](int64_t from, std::size_t length) {
      finding.place = Place::at(edit.position + from, edit.line, edit.position + from);
      int64_t last = edit.position + from + static_cast<int64_t>(length) - 1;
      finding.related = Place::at(last, edit.line, last);
    };
    switch (edit.kind) {
      case Kind::kInsertEndTag:
      case Kind::kCloseParagraph:
        finding.rule = Rule::kRepairEndTagInserted;
        finding.tag = edit.tag + kEndTagOffset;
        finding.text = std::string("</") + (TagTable[edit.tag].name + 1);
        break;
      case Kind::kInsertStartTag:
        finding.rule = Rule::kRepairStartTagInserted;
        finding.text = TagTable[edit.tag].name;
        break;
      case Kind::kOpenParagraph:
        finding.rule = Rule::kRepairParagraphInserted;
        finding.text = TagTable[edit.tag].name;
        break;
      case Kind::kDeleteTag:
        finding.rule =
            edit.resolves == Rule::kTagNotStarted ? Rule::kRepairEndTagDropped : Rule::kRepairTagDeleted;
        finding.text = edit.text;
        spanned(0, edit.text.size());
        break;
      case Kind::kDropUnknownTag:
        finding.rule = Rule::kRepairUnknownTagDropped;
        finding.tag = kNoTag;
        finding.text = edit.text;
        spanned(0, edit.text.size());
        break;
      case Kind::kStripAttributes: {
        std::size_t blank = edit.text.find(' ');
        if (blank == std::string::npos) return;
        finding.rule = Rule::kRepairAttributesStripped;
        finding.text = edit.text.substr(blank, edit.text.size() - blank - 1);
        spanned(static_cast<int64_t>(blank), finding.text.size());
        finding.targetOffset = edit.copyOffset + static_cast<int64_t>(blank);
        break;
      }
      case Kind::kEscapeText:
        finding.rule = Rule::kRepairTextEscaped;
        finding.tag = kNoTag;
        finding.character = static_cast<unsigned char>(edit.text[0]);
        finding.text = edit.text == "<" ? "&lt;" : "&gt;";
        spanned(0, 1);
        break;
      case Kind::kNameEndTag:
        return;  // "</>" is written with the name it stands for: no change of meaning
    }
    sink_.add(finding);
  }

 private:
  FindingSink& sink_;
};

// The edits of a repair that runs beside the check of its source: the
// report takes them after the check's findings, so they wait until the
// check has ended; once kWaiting wait, the repair waits for the check.
class EditsAfterCheck : public RepairEditSink {
 public:
  static constexpr std::size_t kWaiting = 4096;

  EditsAfterCheck(RepairEditSink& edits, std::function<void()> waitForCheck)
      : edits_(edits), waitForCheck_(std::move(waitForCheck)) {}
  void edit(const RepairEdit& edit) override {
    if (checked_) return edits_.edit(edit);
    waiting_.push_back(edit);
    if (waiting_.size() >= kWaiting) checkEnded();
  }
  void checkEnded() {
    if (checked_) return;
    waitForCheck_();
    checked_ = true;
    for (const RepairEdit& edit : waiting_) edits_.edit(edit);
    waiting_.clear();
  }

 private:
  RepairEditSink& edits_;
  std::function<void()> waitForCheck_;
  std::vector<RepairEdit> waiting_;
  bool checked_ = false;
};

#if !defined(__EMSCRIPTEN__)
// The check of a large source for the report of a repair by the fewest
// edits, on a thread of its own with a second reader of the source, while
// the repair reads the first: the two do not depend on each other.
class ConcurrentSourceCheck {
 public:
  static std::unique_ptr<ConcurrentSourceCheck> start(const InputSource& source,
                                                      std::function<void(InputSource&)> check) {
    std::optional<std::uint64_t> size = source.size();
    if (!size || *size < kSmallFileLimit) return nullptr;
    std::unique_ptr<InputSource> reader = source.independentReader();
    if (reader == nullptr) return nullptr;
    auto concurrent = std::make_unique<ConcurrentSourceCheck>(std::move(reader));
    try {
      concurrent->thread_ = std::thread([&state = *concurrent, check = std::move(check)] {
        try {
          check(state.reader_);
        } catch (...) {
          state.failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      return nullptr;  // the caller checks before its repair
    }
    return concurrent;
  }

  explicit ConcurrentSourceCheck(std::unique_ptr<InputSource> reader) : reader_(std::move(reader)) {}
  // A repair given up ends the check unread.
  ~ConcurrentSourceCheck() {
    reader_.stop();
    if (thread_.joinable()) thread_.join();
  }
  ConcurrentSourceCheck(const ConcurrentSourceCheck&) = delete;
  ConcurrentSourceCheck& operator=(const ConcurrentSourceCheck&) = delete;

  // Waits for the check to end, and throws what it threw.
  void wait() {
    if (thread_.joinable()) thread_.join();
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
  }

 private:
  class StoppableReader : public InputSource {
   public:
    explicit StoppableReader(std::unique_ptr<InputSource> reader) : reader_(std::move(reader)) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
      return stopped_.load(std::memory_order_relaxed) ? 0 : reader_->read(buffer, capacity);
    }
    bool rewind() override { return reader_->rewind(); }
    std::optional<std::uint64_t> size() const override { return reader_->size(); }
    void stop() { stopped_.store(true); }

   private:
    std::unique_ptr<InputSource> reader_;
    std::atomic<bool> stopped_{false};
  };

  StoppableReader reader_;
  std::thread thread_;
  std::exception_ptr failure_;
};
#else
struct ConcurrentSourceCheck {
  static std::unique_ptr<ConcurrentSourceCheck> start(const InputSource&, std::function<void(InputSource&)>) {
    return nullptr;
  }
  void wait() {}
};
#endif

int64_t runLeastRepair(const RunSettings& settings, InputSource& source, FindingSink& sink,
                       OutputStream& target, OccurrenceLog* log, const Passes& passes, SourceFacts* facts,
                       RepairSummary* repairs) {
  LeastRepairReport report(sink);
  auto check = [&settings, &report, log, &passes, facts](InputSource& checked) {
    runSource(settings, checked, report, nullptr, log, passes, facts, nullptr);
  };
  EditFindings findings(sink);
  bool wantsEdits = sink.wantsRepairs();
  std::unique_ptr<ConcurrentSourceCheck> concurrent = ConcurrentSourceCheck::start(source, check);
  if (concurrent == nullptr) {
    check(source);
    source.rewind();
  }
  EditsAfterCheck edits(findings, [&concurrent] {
    if (concurrent != nullptr) concurrent->wait();
  });
  if (concurrent == nullptr) edits.checkEnded();
  CharReader reader;
  reader.configure(settings.encoding);
  reader.attach(&source);
  PipedOutputStream piped(target);  // a large copy is written beside the repair
  repairLeastChange(reader, settings, piped.usable() ? piped : target, wantsEdits ? &edits : nullptr);
  if (piped.usable()) piped.finish();
  edits.checkEnded();
  if (repairs != nullptr) repairs->sourceFindings = report.found();
  sink.endRun();
  return sink.errors();
}

}  // namespace

int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink, OutputStream* target,
                  OccurrenceLog* log, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  const RunSettings& used = settings;
  if (target != nullptr && used.leastRepair)
    return runLeastRepair(used, source, sink, *target, log, passes, facts, repairs);
  ClosedInstances closed;
  std::unique_ptr<ConcurrentMarking> marking;
  if (target != nullptr) {
    marking = ConcurrentMarking::start(used, source, passes, closed);
    if (marking == nullptr) {
      markClosings(used, source, passes, closed);
      closed.finish();
      source.rewind();
    }
  }
  auto run = std::make_unique<PassContext>(used, sink, target, log);
  if (run->repair != nullptr) run->repair->keepOpenAtLineEnds(&closed);
  run->reader.configure(used.encoding);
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
  return sink.classicErrors();
}

FileReport runForTools(const RunSettings& settings, InputSource& source, OutputStream* target,
                       const Passes& passes, RepairSummary* repairs, const DisabledRules* disabled) {
  FindingList list;
  OccurrenceLog log;
  SourceFacts facts;
  if (disabled != nullptr && anyDisabled(*disabled)) {
    RuleFilter filter(list, *disabled);
    runSource(settings, source, filter, target, &log, passes, &facts, repairs);
    if (!list.censusOnly().empty()) locateFindings(list.censusOnly(), source, settings);
  } else {
    runSource(settings, source, list, target, &log, passes, &facts, repairs);
  }
  locateFindings(list.findings(), source, settings);
  FileReport report = list.takeReport();
  report.sourceFacts = facts;
  report.fixRun = target != nullptr;
  report.settings = settings;
  return report;
}

int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes, SourceFacts* facts, RepairSummary* repairs) {
  ClassicReport classic(report);
  return runSource(settings, source, classic, target, nullptr, passes, facts, repairs);
}

}  // namespace icaddlint
