#include "driver/driver.h"

#include <cstring>
#include <ctime>
#if !defined(__EMSCRIPTEN__)
#include <future>
#include <system_error>
#endif
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "driver/file_run.h"
#include "driver/options.h"
#include "driver/concurrent_check.h"
#include "driver/replacing_stream.h"
#include "driver/report_guard.h"
#include "repair/text_guard.h"
#include "driver/screening.h"
#include "driver/usage.h"
#include "findings/fingerprint.h"
#include "render/classic_report.h"
#include "render/explanation.h"
#include "render/html.h"
#include "render/text.h"
#include "render/unified_diff.h"
#include "replace/replacer.h"
#include "replace/rule_file.h"
#include "tags/tag_listing.h"
#include "version.h"

namespace icaddlint {

const global::RuleSet* RuleFiles::load(const char* name, const Request& request, System& system,
                                       OutputStream& err) {
  std::optional<std::string> path = !request.modern       ? system.findRuleFile(name)
                                    : request.rulesFolder ? system.findRuleFileIn(*request.rulesFolder, name)
                                                          : system.findInstalledRuleFile(name);
  if (!path && !request.modern) {
    err.print(
        "icaddlint: the rule file %s is neither in the current directory nor among the installed "
        "rules; reinstall icaddlint or put one here. Nothing was written.\n",
        name);
    return nullptr;
  }
  if (!path && request.rulesFolder) {
    err.print("icaddlint: the folder %s given with --rules holds no rule file %s; nothing was written.\n",
              printableName(*request.rulesFolder).c_str(), name);
    return nullptr;
  }
  if (!path) {
    err.print("icaddlint: the rule file %s is not among the installed rules; reinstall icaddlint or give the "
              "folder that holds it with --rules=DIR. Nothing was written.\n",
              name);
    return nullptr;
  }
  if (request.rulesFolder)
    err.print("icaddlint: using the rule file %s (--rules)\n", printableName(*path).c_str());
  std::unique_ptr<InputSource> input = system.openInput(*path);
  if (input == nullptr) {
    err.print("icaddlint: cannot read the rule file %s; nothing was written.\n", printableName(*path).c_str());
    return nullptr;
  }
  std::string text;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = input->read(block, sizeof block)) > 0;)
    text.append(reinterpret_cast<const char*>(block), got);
  global::ParsedRules parsed = global::parseRuleFile(text);
  if (parsed.error) {
    err.print("icaddlint: %s line %zu: %s; correct that line. Nothing was written.\n",
              printableName(*path).c_str(), parsed.error->line, parsed.error->message.c_str());
    return nullptr;
  }
  Loaded& loaded = loaded_.emplace_back();
  loaded.rules = std::move(parsed.rules);
  loaded.set = std::make_unique<global::RuleSet>(loaded.rules);
  return loaded.set.get();
}

namespace {

// Passes everything written on to next and keeps a copy: the HTML page
// shows the repaired copy as the fix pass wrote it, where the repairs'
// target offsets count.
class KeepingOutputStream : public OutputStream {
 public:
  explicit KeepingOutputStream(OutputStream& next) : OutputStream(next.dosLineEnds()), next_(next) {}
  const std::string& kept() {
    flush();
    return kept_;
  }

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override {
    kept_.append(data, size);
    next_.writeWithoutLineFeeds(std::string_view(data, size));
    if (next_.status() == Status::kOk) return Status::kOk;
    errorText = next_.failure();
    return next_.status();
  }

 private:
  OutputStream& next_;
  std::string kept_;
};


// How the source ends its lines, by the first line end in its first block:
// a repaired copy that keeps them writes each of its line ends so. A UTF-16
// source is looked at by its code units, in the byte order of its mark.
enum class LineEndStyle { kCrLf, kLf, kCr };

LineEndStyle lineEndStyleOf(InputSource& source, bool utf16) {
  unsigned char block[1 << 16];
  std::size_t got = 0;
  for (std::size_t more; got < sizeof block && (more = source.read(block + got, sizeof block - got)) > 0;)
    got += more;
  const std::size_t unit = utf16 ? 2 : 1;
  const bool big = utf16 && got >= 2 && block[0] == 0xFE && block[1] == 0xFF;
  // The character at i of bytes.
  auto at = [&](const unsigned char* bytes, std::size_t i) -> unsigned {
    if (!utf16) return bytes[i];
    return big ? (unsigned{bytes[i]} << 8 | bytes[i + 1]) : (unsigned{bytes[i + 1]} << 8 | bytes[i]);
  };
  LineEndStyle style = LineEndStyle::kCrLf;  // no line end: the classic ones
  for (std::size_t i = 0; i + unit <= got; i += unit) {
    unsigned c = at(block, i);
    if (c == '\n') {
      style = LineEndStyle::kLf;
      break;
    }
    if (c != '\r') continue;
    bool lineFeed = false;
    if (i + 2 * unit <= got) {
      lineFeed = at(block, i + unit) == '\n';
    } else if (got == sizeof block) {
      // The carriage return ends the block: what follows it is read.
      unsigned char more[2] = {0, 0};
      std::size_t extra = 0;
      for (std::size_t n; extra < unit && (n = source.read(more + extra, unit - extra)) > 0;) extra += n;
      lineFeed = extra == unit && at(more, 0) == '\n';
    }
    style = lineFeed ? LineEndStyle::kCrLf : LineEndStyle::kCr;
    break;
  }
  source.rewind();
  return style;
}

// A stream on its way to another, which it closes when it is closed.
class ForwardingOutputStream : public OutputStream {
 public:
  ForwardingOutputStream(OutputStream& out, bool dosLineEnds) : OutputStream(dosLineEnds), out_(out) {}
  bool close() override {
    bool ok = OutputStream::close();
    if (!out_.close() && ok) {
      setFailure(out_.failure());
      ok = false;
    }
    return ok;
  }

 protected:
  OutputStream& out_;
};

// Writes each line feed as a carriage return, for a copy whose source ends
// its lines so, on its way to another stream.
class CarriageReturnStream : public ForwardingOutputStream {
 public:
  explicit CarriageReturnStream(OutputStream& out) : ForwardingOutputStream(out, false) {}

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override {
    piece_.assign(data, size);
    for (char& c : piece_)
      if (c == '\n') c = '\r';
    out_.writeWithoutLineFeeds(piece_);
    if (out_.status() == Status::kOk) return Status::kOk;
    errorText = out_.failure();
    return out_.status();
  }

 private:
  std::string piece_;
};

// Hands every piece written on its way to out to the check of the copy as
// well: the least-change repair's copy, which no clean-up rewrites.
class CheckedOutputStream : public ForwardingOutputStream {
 public:
  CheckedOutputStream(OutputStream& out, ConcurrentCheck& check)
      : ForwardingOutputStream(out, out.dosLineEnds()), check_(check) {}

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override {
    // The check hands back the pieces it has read: no new memory for each.
    piece_.assign(data, size);
    check_.take(piece_);
    out_.writeWithoutLineFeeds(std::string_view(data, size));
    if (out_.status() == Status::kOk) return Status::kOk;
    errorText = out_.failure();
    return out_.status();
  }

 private:
  ConcurrentCheck& check_;
  std::string piece_;
};

// Passes on the findings of the rules that are not switched off; it counts
// them all, so that the run goes as it would, while the report behind it
// counts only those it was given.
class RuleFilter : public FindingSink {
 public:
  RuleFilter(FindingSink& inner, const std::array<bool, kRuleCount>& disabled)
      : inner_(inner), disabled_(disabled) {}
  void beginRun(bool fixRun) override { inner_.beginRun(fixRun); }
  void leastRepairRun() override { inner_.leastRepairRun(); }
  void milestone(Milestone milestone) override { inner_.milestone(milestone); }
  void statistics(const Statistics& statistics) override { inner_.statistics(statistics); }
  void legalTags(const std::vector<CensusEntry>& tags) override { inner_.legalTags(tags); }
  void endRun() override { inner_.endRun(); }

 protected:
  void take(const Finding& finding) override {
    if (!disabled_[static_cast<std::size_t>(finding.rule)]) inner_.add(finding);
  }

 private:
  FindingSink& inner_;
  const std::array<bool, kRuleCount>& disabled_;
};

// Drops the findings of the rules switched off from a report for tools,
// and from its counts.
void dropDisabled(FileReport& report, const std::array<bool, kRuleCount>& disabled) {
  auto countDown = [&report](Rule rule, int64_t count) {
    const RuleInfo& info = ruleInfo(rule);
    int64_t& counter = info.severity() == Severity::kError     ? report.errors
                       : info.severity() == Severity::kWarning ? report.warnings
                                                               : report.notes;
    counter -= count;
    if (info.classicError()) report.classicErrors -= count;
  };
  std::vector<Finding> kept;
  kept.reserve(report.findings.size());
  for (Finding& finding : report.findings) {
    if (disabled[static_cast<std::size_t>(finding.rule)]) countDown(finding.rule, 1);
    else kept.push_back(std::move(finding));
  }
  report.findings = std::move(kept);
  for (std::size_t rule = 0; rule < disabled.size(); ++rule) {
    if (!disabled[rule]) continue;
    countDown(static_cast<Rule>(rule), report.notListed[rule]);
    report.notListed[rule] = 0;
  }
}

bool anyOf(const std::array<bool, kRuleCount>& flags) {
  for (bool flag : flags)
    if (flag) return true;
  return false;
}

// The repaired copy is written to a scratch file beside the target, which
// takes the target's place only once it and the report are complete. On its
// way it passes through the clean-up's rules. A target that is not a
// regular file (a device, a pipe) is written directly, as it comes. The
// least-change repair has no clean-up.
struct Target {
  std::string path;
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<ReplacingOutputStream> cleanUp;
  std::unique_ptr<OutputStream> checked;  // the least-change repair's copy on its way to its check
  OutputStream* stream = nullptr;
};

class Driver {
 public:
  // Given batch, the driver runs one file of a run of many: the rules and
  // the report are the batch's, and messages are kept in outcome.
  Driver(const Request& request, System& system, const BatchFile* batch = nullptr,
         BatchOutcome* outcome = nullptr)
      : request_(request), system_(system), err_(system.standardError()), options_(request.options),
        reportName_(request.report), batch_(batch), outcome_(outcome) {}
  // A clean-up that works on a thread of its own hands its pieces to the
  // listeners below it till it ends: it goes first.
  ~Driver() {
    target_.cleanUp.reset();
    target_.checked.reset();
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  int run();

 private:
  // A run that cannot go on: the classic text on standard error, or in a
  // run of many files the reason, which the batch writes with the file's name.
  void trouble(const char* classicText, const std::string& reason);
  bool refuseSameFiles();
  // Runs the source; what it found is in counts_.
  void runSource();
  // The exit status that counts call for: the classic form goes by the
  // errors the classic report counts, the modern one by its errors and
  // --max-warnings.
  int statusOf(const FindingCounts& counts) const;
  FileReport runForHtml(OutputStream* target, HtmlFileTexts& texts);
  const global::RuleSet* loadRules(const char* name);
  bool openReport();
  bool openTarget();
  bool spoolSource();
  bool preprocess();
  bool closeTarget();
  bool closeReport();
  bool commitReport();
  bool commitTarget();
  // The repaired copy checked before it is kept: the status it calls for,
  // or none when --strict keeps the old target.
  std::optional<int> checkRepair();
  FindingCounts sourceCheckCounts();
  void startSourceCheckCounts();
  int64_t sourceTagFaults();
  void note(const std::string& text);
  // How the repaired copy is checked: in the encoding it was written in,
  // and not rewritten by /g again, since the copy is the rewritten text.
  // That is the source's, but for UTF-16: its copy is ASCII with entities
  // (and any odd last byte as it stood), read as UTF-8.
  RunSettings copySettings() const {
    RunSettings settings = options_.settings();
    settings.globalReplace = false;
    if (settings.encoding == SourceEncoding::kUtf16) settings.encoding = SourceEncoding::kUtf8;
    return settings;
  }
  // The encoding guessed from the source's first bytes; with
  // --encoding=auto, the one it is read with.
  void guessEncoding();
  // What the reading showed about UTF-8, where the encoding given misses it.
  void noteEncoding();
  bool writeDiff();
  bool writeExports();
  bool exporting() const { return !request_.exports.empty(); }

  const Request& request_;
  System& system_;
  OutputStream& err_;
  RunOptions options_;
  RuleFiles rules_;
  const global::RuleSet* improveRules_ = nullptr;
  const global::RuleSet* cleanUpRules_ = nullptr;
  // Dropped in reverse order: streams before the files they write, and
  // any scratch file that was not committed is removed.
  std::unique_ptr<ScratchFile> spooled_;       // a copy of a source that can be read only once
  std::unique_ptr<ScratchFile> preprocessed_;  // the source rewritten for /g
  std::unique_ptr<InputSource> source_;
  std::optional<std::string> reportName_;
  std::unique_ptr<OutputFile> reportFile_;
  OutputStream* report_ = nullptr;
  Target target_;
  std::unique_ptr<StringOutputStream> diffCopy_;  // with --diff, the repaired copy
  std::unique_ptr<ScratchFile> exportCopy_;  // with --export, the repaired copy
  std::unique_ptr<ConcurrentCheck> copyCheck_;   // the repaired copy, checked as it is written
#if !defined(__EMSCRIPTEN__)
  std::future<FindingCounts> sourceCounts_;  // of a large source, for the note of its fix run
#endif
  RepairSummary repairs_;
  SourceFacts facts_;
  FindingCounts counts_;
  EncodingGuess guess_;
  std::unique_ptr<CarriageReturnStream> carriageReturns_;
  std::string sourcePath_;  // the source as the run reads it
  LineEndStyle lineEnds_ = LineEndStyle::kCrLf;
  const BatchFile* batch_;
  BatchOutcome* outcome_;
};

void Driver::trouble(const char* classicText, const std::string& reason) {
  if (batch_ == nullptr) {
    err_.print("%s", classicText);
  } else if (outcome_->failure.empty()) {
    outcome_->failure = reason;
  }
}

// Nothing may change the source, and the report and the target must not
// overwrite each other.
bool Driver::refuseSameFiles() {
  const std::string& source = request_.source;
  const char* clash = nullptr;
  if (options_.fixMode && system_.sameFile(target_.path, source))
    clash = "the target file is the source file";
  else if (reportName_ && system_.sameFile(*reportName_, source))
    clash = "the reporting file is the source file";
  else if (options_.fixMode && reportName_ && system_.sameFile(*reportName_, target_.path))
    clash = "the reporting file is the target file";
  else if (!reportName_ && system_.isStandardOutput(source))
    clash = "the standard output, where the report goes, is the source file";
  else if (options_.fixMode && !reportName_ && system_.isStandardOutput(target_.path))
    clash = "the standard output, where the report goes, is the target file; name a reporting file";
  if (clash == nullptr) return false;
  err_.print("icaddlint: %s; nothing was written.\n", clash);
  return true;
}

const global::RuleSet* Driver::loadRules(const char* name) {
  if (batch_ != nullptr) return std::strcmp(name, "improve.rul") == 0 ? batch_->improveRules : batch_->cleanUpRules;
  return rules_.load(name, request_, system_, err_);
}

bool Driver::openReport() {
  if (batch_ != nullptr) {
    report_ = batch_->textReport;
    return true;
  }
  if (!reportName_) {
    report_ = &system_.standardOutput();
    return true;
  }
  reportFile_ = system_.openOutputFile(*reportName_);
  if (reportFile_ == nullptr) {
    err_.print("Cannot open reporting file.\n");
    return false;
  }
  report_ = &reportFile_->stream();
  return true;
}

bool Driver::openTarget() {
  if (request_.diff || exporting()) {
    bool dos = lineEnds_ == LineEndStyle::kCrLf;
    // An export's copy is kept in a scratch file, to be read back in blocks.
    OutputStream* copy = nullptr;
    if (exporting()) {
      exportCopy_ = system_.createScratchFile(system_.temporaryDirectory());
      if (exportCopy_ == nullptr) {
        std::string why = system_.lastFailure();
        trouble("", "cannot keep the repaired copy for the export" + (why.empty() ? "" : ": " + why));
        return false;
      }
      copy = &exportCopy_->stream();
      copy->setDosLineEnds(dos);
    } else {
      diffCopy_ = std::make_unique<StringOutputStream>(dos);
      copy = diffCopy_.get();
    }
    target_.stream = copy;
    if (cleanUpRules_ != nullptr) {
      target_.cleanUp = std::make_unique<ReplacingOutputStream>(*cleanUpRules_, *copy, dos);
      target_.stream = target_.cleanUp.get();
      // An export's copy of a large source is cleaned up and checked on
      // threads of their own, as a fix run's is.
      std::optional<std::uint64_t> size = source_->size();
      if (exporting() && size && *size >= (std::uint64_t{1} << 20)) {
        if (request_.verify) {
          copyCheck_ = std::make_unique<ConcurrentCheck>(copySettings());
          target_.cleanUp->copyTo(*copyCheck_);
        }
        target_.cleanUp->rewriteAlongside();
      }
    }
    if (lineEnds_ == LineEndStyle::kCr) {
      carriageReturns_ = std::make_unique<CarriageReturnStream>(*target_.stream);
      target_.stream = carriageReturns_.get();
    }
    return true;
  }
  // A small copy is cleaned up and checked faster by this thread than a
  // thread is started, and is held in memory until it is complete.
  constexpr std::uint64_t kLargeSource = std::uint64_t{1} << 20;
  std::optional<std::uint64_t> size = source_->size();
  bool large = size && *size >= kLargeSource;
  bool small = size && !large;
  bool fresh = small && batch_ != nullptr && batch_->newTarget;
  target_.file = fresh   ? system_.openNewSmallOutputFile(target_.path)
                 : small ? system_.openSmallOutputFile(target_.path)
                         : system_.openOutputFile(target_.path);
  if (target_.file == nullptr) {
    std::string why = system_.lastFailure();
    trouble("Cannot open target file.\n",
            "cannot write the target file " + printableName(target_.path) + (why.empty() ? "" : ": " + why));
    return false;
  }
  bool dos = lineEnds_ == LineEndStyle::kCrLf;
  target_.stream = &target_.file->stream();
  target_.stream->setDosLineEnds(dos);
  if (target_.file->replaces() && cleanUpRules_ != nullptr) {
    target_.cleanUp = std::make_unique<ReplacingOutputStream>(*cleanUpRules_, *target_.stream, dos);
    target_.stream = target_.cleanUp.get();
    if (request_.verify && large) {
      copyCheck_ = std::make_unique<ConcurrentCheck>(copySettings());
      target_.cleanUp->copyTo(*copyCheck_);
    }
    if (large) target_.cleanUp->rewriteAlongside();
  } else if (target_.file->replaces() && request_.verify && large) {
    copyCheck_ = std::make_unique<ConcurrentCheck>(copySettings());
    target_.checked = std::make_unique<CheckedOutputStream>(*target_.stream, *copyCheck_);
    target_.stream = target_.checked.get();
  }
  if (lineEnds_ == LineEndStyle::kCr) {
    carriageReturns_ = std::make_unique<CarriageReturnStream>(*target_.stream);
    target_.stream = carriageReturns_.get();
  }
  return true;
}

// A source that is a pipe can be read only once, but the recogniser, the run
// and its second pass each read it from the start: it is copied to a scratch
// file first, which the run then reads.
bool Driver::spoolSource() {
  std::unique_ptr<InputSource> input = system_.openInput(sourcePath_);
  if (input != nullptr) spooled_ = system_.createScratchFile(system_.temporaryDirectory());
  if (spooled_ != nullptr) {
    OutputStream& copy = spooled_->stream();
    unsigned char block[1 << 16];
    for (std::size_t got; (got = input->read(block, sizeof block)) > 0;)
      copy.writeWithoutLineFeeds(std::string_view(reinterpret_cast<char*>(block), got));
    if (copy.close()) {
      sourcePath_ = spooled_->path();
      return true;
    }
  }
  std::string why = system_.lastFailure();
  trouble("\nCannot open file.\n",
          "cannot be copied to a scratch file to be read" + (why.empty() ? "" : ": " + why));
  return false;
}

// With /g the source is first rewritten by the IMPROVE.RUL rules into a
// scratch file, which the run then reads.
bool Driver::preprocess() {
  preprocessed_ = system_.createScratchFile(system_.temporaryDirectory());
  bool written = false;
  if (preprocessed_ != nullptr) {
    ReplacingOutputStream rewrite(*improveRules_, preprocessed_->stream(), false);
    unsigned char block[1 << 16];
    for (std::size_t got; (got = source_->read(block, sizeof block)) > 0;)
      rewrite.writeWithoutLineFeeds(std::string_view(reinterpret_cast<char*>(block), got));
    written = rewrite.close();
  }
  source_ = written ? system_.openInput(preprocessed_->path()) : nullptr;
  if (source_ != nullptr) return true;
  std::string why = system_.lastFailure();
  trouble("\nCannot open input file.\n",
          "cannot be rewritten by improve.rul (--global-replace) into a scratch file" +
              (why.empty() ? "" : ": " + why));
  return false;
}

// A copy that could not be written completely never takes the target's place.
bool Driver::closeTarget() {
  if (target_.stream->close()) return true;
  std::string reason = target_.stream->failure();
  if (reason.empty()) reason = "the file was not written completely";
  if (batch_ == nullptr)
    err_.print("icaddlint: cannot write the target file %s: %s\n", printableName(target_.path).c_str(),
               reason.c_str());
  else
    trouble("", "cannot write the target file " + printableName(target_.path) + ": " + reason);
  return false;
}

bool Driver::closeReport() {
  bool written = report_->close() || report_->status() == OutputStream::Status::kPipeClosed;
  if (written) return true;
  const std::string& reason = report_->failure();
  if (reportName_)
    err_.print("icaddlint: cannot write the report to %s: %s\n", printableName(*reportName_).c_str(),
               reason.c_str());
  else
    err_.print("icaddlint: cannot write the report: %s\n", reason.c_str());
  return false;
}

bool Driver::commitReport() {
  std::string reason;
  if (reportFile_ == nullptr || reportFile_->commit(reason)) return true;
  err_.print("icaddlint: cannot replace the reporting file %s: %s\n", printableName(*reportName_).c_str(),
             reason.c_str());
  return false;
}

bool Driver::commitTarget() {
  std::string reason;
  if (batch_ != nullptr && batch_->backupSuffix && !target_.file->keepOldAs(*batch_->backupSuffix, reason)) {
    trouble("", "cannot keep the old file as " + printableName(target_.path + *batch_->backupSuffix) + ": " +
                    reason + "; it was not replaced");
    return false;
  }
  if (target_.file->commit(reason)) return true;
  if (batch_ == nullptr)
    err_.print("icaddlint: cannot replace the target file %s: %s\n", printableName(target_.path).c_str(),
               reason.c_str());
  else
    trouble("", "cannot replace the target file " + printableName(target_.path) + ": " + reason);
  return false;
}

// The classic report is written as the run goes; the formats for tools
// once the findings are complete and located.
void Driver::runSource() {
  OutputStream* target = options_.fixMode ? target_.stream : nullptr;
  auto countsOf = [](const FileReport& file) {
    return FindingCounts{file.classicErrors, file.errors, file.warnings, file.notes};
  };
  if (request_.format == ReportFormat::kText) {
    if (batch_ == nullptr) {
      counts_.classicErrors = runClassic(options_.settings(), *source_, *report_, target, kPasses, &facts_, &repairs_);
      return;
    }
    ClassicReport classic(*report_, request_.quiet);
    RuleFilter filter(classic, batch_->disabled);
    icaddlint::runSource(options_.settings(), *source_, filter, target, nullptr, kPasses, &facts_, &repairs_);
    counts_ = classic.counts();
    outcome_->report.classicErrors = counts_.classicErrors;
    outcome_->report.errors = counts_.errors;
    outcome_->report.warnings = counts_.warnings;
    outcome_->report.notes = counts_.notes;
    return;
  }
  if (batch_ != nullptr && request_.format == ReportFormat::kHtml) {
    FileReport& file = outcome_->report;
    file = runForHtml(target, outcome_->html.emplace());
    if (request_.baseline || request_.writeBaseline) fingerprintFindings(file, *source_);
    facts_ = file.sourceFacts;
    file.name = batch_->name;
    if (anyOf(batch_->disabled)) dropDisabled(file, batch_->disabled);
    counts_ = countsOf(file);
    return;
  }
  if (batch_ != nullptr) {
    FileReport& file = outcome_->report;
    file = runForTools(options_.settings(), *source_, target, kPasses, &repairs_);
    if (request_.format == ReportFormat::kSarif || request_.format == ReportFormat::kJson || request_.baseline ||
        request_.writeBaseline)
      fingerprintFindings(file, *source_);
    facts_ = file.sourceFacts;
    file.name = batch_->name;
    if (anyOf(batch_->disabled)) dropDisabled(file, batch_->disabled);
    counts_ = countsOf(file);
    return;
  }
  ReportDocument document;
  document.toolVersion = kVersion;
  document.columnUnit = request_.columnUnit;
  FileReport& file = document.files.emplace_back(runForTools(options_.settings(), *source_, target, kPasses, &repairs_));
  facts_ = file.sourceFacts;
  file.name = request_.source == "/dev/stdin" ? "-" : request_.source;
  renderDocument(request_.format, document, *report_);
  counts_ = countsOf(file);
}

int Driver::statusOf(const FindingCounts& counts) const {
  if (!request_.modern) return counts.classicErrors != 0 ? kExitErrorsFound : kExitClean;
  bool tooManyWarnings = request_.maxWarnings && counts.warnings > *request_.maxWarnings;
  return counts.errors != 0 || tooManyWarnings ? kExitErrorsFound : kExitClean;
}

// The HTML page shows the text the places point into (under /g the
// rewritten one), and for a fix run the copy and what a check of it finds.
FileReport Driver::runForHtml(OutputStream* target, HtmlFileTexts& texts) {
  unsigned char block[1 << 16];
  for (std::size_t got; (got = source_->read(block, sizeof block)) > 0;)
    texts.source.append(reinterpret_cast<const char*>(block), got);
  source_->rewind();
  if (target == nullptr) {
    // A check run's page suggests the repair under each finding: the
    // least-change repair over the text in memory costs about one more
    // check, and the page holds that text already.
    texts.suggested = suggestRepairs(texts.source, options_.settings());
    return runForTools(options_.settings(), *source_, nullptr, kPasses, &repairs_);
  }
  KeepingOutputStream copy(*target);
  FileReport file = runForTools(options_.settings(), *source_, &copy, kPasses, &repairs_);
  texts.repaired = copy.kept();
  MemoryInputSource again(*texts.repaired);
  texts.remaining = runForTools(copySettings(), again, nullptr);
  return file;
}

void Driver::note(const std::string& text) {
  if (batch_ == nullptr) {
    err_.print("icaddlint: %s\n", text.c_str());
  } else {
    outcome_->notes.push_back(text);
  }
}

void Driver::guessEncoding() {
  if (options_.settings().sourceEncoding() != SourceEncoding::kNone) return;
  std::optional<std::uint64_t> size = source_->size();
  std::size_t wanted = size && *size < kEncodingGuessBytes ? static_cast<std::size_t>(*size) : kEncodingGuessBytes;
  std::string head(wanted, '\0');
  std::size_t got = 0;
  for (std::size_t more; got < head.size() &&
                         (more = source_->read(reinterpret_cast<unsigned char*>(head.data()) + got, head.size() - got)) > 0;)
    got += more;
  unsigned char next;
  bool complete = got < kEncodingGuessBytes && (got < head.size() || source_->read(&next, 1) == 0);
  source_->rewind();
  head.resize(got);
  guess_ = guessSourceEncoding(head, complete);
  if (!options_.detectEncoding) return;
  options_.encodingDetected = true;
  options_.utf8 = guess_.encoding == SourceEncoding::kUtf8;
  options_.windows1252 = guess_.encoding == SourceEncoding::kWindows1252;
  options_.utf16 = guess_.encoding == SourceEncoding::kUtf16;
}

void Driver::noteEncoding() {
  SourceEncoding encoding = options_.settings().sourceEncoding();
  if (options_.encodingDetected && !guess_.ascii) {
    switch (encoding) {
      case SourceEncoding::kUtf8:
        note("read as UTF-8");
        break;
      case SourceEncoding::kUtf16:
        note("read as UTF-16");
        break;
      case SourceEncoding::kWindows1252:
        note("read as Windows-1252; a DOS or Macintosh file needs /h or /m (--encoding=cp437 or --encoding=mac)");
        break;
      default:
        note("read as bytes: its first 64 KiB are neither UTF-8 nor Windows-1252; name the encoding with "
             "--encoding (cp437 for a DOS file, mac for a Macintosh one)");
        break;
    }
  }
  if (encoding == SourceEncoding::kNone && !options_.encodingDetected && !facts_.validUtf8WithNonAscii() &&
      guess_.encoding == SourceEncoding::kWindows1252) {
    note("note: the file looks like Windows-1252; read it with /w (--encoding=windows-1252) to have each "
         "character that is not ASCII written as its entity; a DOS or Macintosh file needs /h or /m");
  } else if (encoding == SourceEncoding::kNone && facts_.validUtf8WithNonAscii()) {
    note("note: the file is UTF-8 with characters that are not ASCII; read it with /u (--encoding=utf-8) to "
         "have each written as its entity");
  } else if ((encoding == SourceEncoding::kCp437 || encoding == SourceEncoding::kMac) &&
             facts_.validUtf8WithNonAscii()) {
    note(std::string("warning: the file is UTF-8, which the ") + (encoding == SourceEncoding::kMac ? "/m" : "/h") +
         " table misreads: each of its characters that is not ASCII becomes two or three wrong ones; use /u "
         "(--encoding=utf-8)");
  } else if (encoding == SourceEncoding::kUtf8 && facts_.mostlyIllFormedUtf8()) {
    note("note: the file does not look like UTF-8: most of its bytes above 127 are not well-formed UTF-8; "
         "if it is Windows-1252, use /w (--encoding=windows-1252)");
  }
}

// The report of a fix run repairs the tag patterns instead of listing them:
// what the source had is what a check of it reports, with the same options.
FindingCounts Driver::sourceCheckCounts() {
#if !defined(__EMSCRIPTEN__)
  if (sourceCounts_.valid()) return sourceCounts_.get();
#endif
  CountingSink counting;
  std::array<bool, kRuleCount> none{};
  RuleFilter filter(counting, batch_ != nullptr ? batch_->disabled : none);
  source_->rewind();
  icaddlint::runSource(options_.settings(), *source_, filter, nullptr);
  return counting.counts();
}

// The check of a large source for the note of its fix run reads a second
// reader of it on a thread of its own while the run reads: it depends on
// nothing the run does.
void Driver::startSourceCheckCounts() {
#if !defined(__EMSCRIPTEN__)
  constexpr std::uint64_t kLargeSource = std::uint64_t{1} << 20;
  std::optional<std::uint64_t> size = source_->size();
  if (!size || *size < kLargeSource) return;
  std::unique_ptr<InputSource> reader = source_->independentReader();
  if (reader == nullptr) return;
  std::array<bool, kRuleCount> disabled{};
  if (batch_ != nullptr) disabled = batch_->disabled;
  try {
    sourceCounts_ = std::async(std::launch::async, [reader = std::move(reader), disabled, settings = options_.settings()] {
      CountingSink counting;
      RuleFilter filter(counting, disabled);
      icaddlint::runSource(settings, *reader, filter, nullptr);
      return counting.counts();
    });
  } catch (const std::system_error&) {
    // counted after the run instead
  }
#endif
}

// The faults of the tag patterns a check of the source finds: what a
// repair would have to mend.
int64_t Driver::sourceTagFaults() {
  class TagFaults : public FindingSink {
   public:
    int64_t count = 0;

   protected:
    void take(const Finding& finding) override {
      if (isTagFault(finding.rule)) ++count;
    }
  } faults;
  source_->rewind();
  icaddlint::runSource(options_.settings(), *source_, faults, nullptr);
  source_->rewind();
  return faults.count;
}

std::optional<int> Driver::checkRepair() {
  int unchecked = statusOf(counts_);
  // A small copy is read back from the memory that holds it until it is made.
  std::unique_ptr<InputSource> copy = exporting()      ? system_.openInput(exportCopy_->path())
                                      : request_.diff ? std::make_unique<MemoryInputSource>(diffCopy_->contents())
                                                      : target_.file->readBack();
  if (copy == nullptr) return unchecked;  // a device or a pipe, written as it came
  bool lost = false;
  // The fix pass names what it took for a tag and dropped; under --strict the
  // text of source and copy is compared in full as well.
  std::optional<TextLoss> loss;
  if (request_.strict) loss = firstTextLoss(*source_, options_.settings(), *copy);
  if (loss) {
    note("the repaired copy lacks text of the source from line " + std::to_string(loss->line) + ", column " +
         std::to_string(loss->column));
    lost = true;
  } else if (const std::optional<Finding>& dropped = repairs_.lostText) {
    note("the repaired copy lacks text of the source from line " + std::to_string(dropped->place.line) +
         ", which the fix run took for a tag");
    lost = true;
  }
  if (const std::optional<Finding>& emptied = repairs_.emptiedTag) {
    note("the repaired copy leaves " + std::string(TagTable[emptied->tag].name) + " of line " +
         std::to_string(emptied->place.line) + " without the text it held; /c keeps tags open at line ends");
    lost = true;
  }
  if (lost && request_.strict) {
    note("--strict: the repaired copy is not kept, and the old target stays as it was");
    return std::nullopt;
  }
  if (!request_.verify) return unchecked;
  std::optional<FindingCounts> remaining = copyCheck_ != nullptr ? copyCheck_->counts() : std::nullopt;
  if (!remaining) {
    CountingSink counting;
    copy->rewind();
    icaddlint::runSource(copySettings(), *copy, counting, nullptr);
    remaining = counting.counts();
  }
  auto errorsOf = [this](const FindingCounts& counts) { return request_.modern ? counts.errors : counts.classicErrors; };
  note("repaired copy: " + std::to_string(errorsOf(*remaining)) + " errors remain (the source had " +
       std::to_string(errorsOf(sourceCheckCounts())) + ")");
  return statusOf(*remaining);
}

// What the fix changes, from the source as given (before /g) to the copy.
bool Driver::writeDiff() {
  std::unique_ptr<InputSource> original = system_.openInput(sourcePath_);
  if (original == nullptr) {
    trouble("", "cannot read the source again for the diff");
    return false;
  }
  std::string bytes;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = original->read(block, sizeof block)) > 0;)
    bytes.append(reinterpret_cast<const char*>(block), got);
  std::string name = batch_ != nullptr ? batch_->name : request_.source;
  outcome_->diff =
      unifiedDiff(bytes, diffCopy_->contents(), diffFileLabel("a/" + name), diffFileLabel("b/" + name));
  return true;
}

// Each export is written whole beside its place and put there only once
// complete, so that a run that fails leaves no half file.
bool Driver::writeExports() {
  std::unique_ptr<InputSource> copy = system_.openInput(exportCopy_->path());
  if (copy == nullptr) {
    trouble("", "cannot read back the repaired copy for the export");
    return false;
  }
  exporting::DocumentFacts facts = exporting::scanFacts(*copy);
  copy->rewind();
  std::string name = batch_ != nullptr ? batch_->name : request_.source;
  char modified[32] = "2000-01-01T00:00:00Z";
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(modified, sizeof modified, "%Y-%m-%dT%H:%M:%SZ", &utc);
  exporting::Metadata metadata =
      exporting::metadataFor(facts, name == "-" ? std::string() : name, request_.language.value_or("en"), modified);
  // Every file is opened first, then all are written in one reading of
  // the copy, and each is put in place once complete.
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<std::unique_ptr<exporting::ZipWriter>> zips;
  std::vector<exporting::ExportTarget> targets;
  std::vector<std::string> paths;
  for (exporting::Format format : request_.exports) {
    std::string path = request_.outputDirectory ? target_.path + exporting::formatExtension(format) : target_.path;
    if (system_.sameFile(path, sourcePath_)) {
      trouble("", std::string("its ") + exporting::formatName(format) + " export " + path + " would replace the source");
      return false;
    }
    files.push_back(system_.openOutputFile(path));
    if (files.back() == nullptr) {
      std::string why = system_.lastFailure();
      trouble("", "cannot write the export " + path + (why.empty() ? "" : ": " + why));
      return false;
    }
    OutputStream& out = files.back()->stream();
    out.setDosLineEnds(false);
    zips.push_back(format == exporting::Format::kEpub ? system_.makeZipWriter() : nullptr);
    targets.push_back({format, &out, zips.back().get()});
    paths.push_back(path);
  }
  exporting::Outline outline = exporting::writeExports(*copy, facts, metadata, targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string& path = paths[i];
    if (!targets[i].reason.empty()) {
      trouble("", "cannot make the EPUB " + path + ": " + targets[i].reason);
      return false;
    }
    std::string reason;
    if (!targets[i].out->close()) {
      trouble("", "cannot write the export " + path + ": " + targets[i].out->failure());
      return false;
    }
    if (!files[i]->commit(reason)) {
      trouble("", "cannot put the export in place as " + path + ": " + reason);
      return false;
    }
  }
  for (const exporting::ExportFinding& finding : outline.findings)
    note("export: line " + std::to_string(finding.line) + ": " + finding.message);
  return true;
}

// A run that ends early drops its files uncommitted: every existing file
// stays as it was, and no scratch file is left.
int Driver::run() {
  if (request_.action == Request::Action::kListTags) {
    if (!openReport()) return kExitTrouble;
    writeTagListing(*report_);
    return closeReport() && commitReport() ? kExitClean : kExitTrouble;
  }
  if (options_.fixMode && !request_.diff) target_.path = *request_.target;
  sourcePath_ = request_.source;
  std::string* whole = batch_ != nullptr ? batch_->wholeSource : nullptr;
  System::FileKind sourceKind = whole != nullptr ? System::FileKind::kRegular : system_.fileKind(sourcePath_);
  if (sourceKind == System::FileKind::kOther) {
    // A device may never end (/dev/zero): only files and pipes are read.
    trouble("\nCannot open file.\n", "is a device, not a file; only files and pipes are read");
    return kExitTrouble;
  }
  if (batch_ != nullptr && sourceKind == System::FileKind::kMissing) {
    trouble("", "no such file");
    return kExitTrouble;
  }
  if (batch_ != nullptr && sourceKind == System::FileKind::kDirectory) {
    trouble("", "is a folder; give -r to check the files in it");
    return kExitTrouble;
  }
  if (sourceKind == System::FileKind::kPipe && !spoolSource()) return kExitTrouble;
  Utf16Reading utf16 = options_.settings().sourceEncoding() == SourceEncoding::kUtf16 ? Utf16Reading::kRequested
                        : options_.detectEncoding                                       ? Utf16Reading::kByMark
                                                                                        : Utf16Reading::kRefused;
  if (batch_ == nullptr) {
    source_ = screenSource(sourcePath_, system_, system_.formatClassifier(), utf16);
  } else {
    std::string reason;
    source_ = screenSource(sourcePath_, system_, system_.formatClassifier(), reason, utf16, whole);
    if (source_ == nullptr) trouble("", reason);
  }
  // A run of many files makes these checks for all its files at once.
  if (source_ == nullptr || (batch_ == nullptr && refuseSameFiles())) return kExitTrouble;
  guessEncoding();
  if (options_.fixMode && request_.lineEnds == LineEnds::kKeep)
    lineEnds_ = lineEndStyleOf(*source_, options_.settings().sourceEncoding() == SourceEncoding::kUtf16);
  if (options_.globalReplace && (improveRules_ = loadRules("improve.rul")) == nullptr)
    return kExitTrouble;
  // The least-change repair leaves nothing empty for the clean-up to remove.
  if (options_.fixMode && !options_.leastRepair && (cleanUpRules_ = loadRules("cleancr.rul")) == nullptr)
    return kExitTrouble;
  if (!openReport()) return kExitTrouble;
  if (options_.fixMode && !openTarget()) return kExitTrouble;
  if (options_.globalReplace && !preprocess()) return kExitTrouble;
  // A source whose tags need repair is refused, its report the check's,
  // which lists the faults.
  if (exporting() && request_.noRepair) {
    int64_t faults = sourceTagFaults();
    if (faults != 0) {
      options_.fixMode = false;
      runSource();
      note("--no-repair: the check finds " + std::to_string(faults) +
           (faults == 1 ? " fault of the tags" : " faults of the tags") + "; nothing was exported");
      outcome_->refused = true;
      return kExitTrouble;
    }
  }
  if (options_.fixMode && request_.verify) startSourceCheckCounts();
  runSource();
  noteEncoding();
  bool written = !options_.fixMode || closeTarget();
  int status = statusOf(counts_);
  if (options_.fixMode && written) {
    std::optional<int> checked = checkRepair();
    if (!checked) return kExitTrouble;
    status = *checked;
  }
  source_.reset();
  if (request_.diff) return written && writeDiff() ? status : kExitTrouble;
  if (exporting()) return written && writeExports() ? status : kExitTrouble;
  if (batch_ != nullptr) {
    if (!written) return kExitTrouble;
    if (options_.fixMode && !commitTarget()) return kExitTrouble;
    outcome_->repaired = options_.fixMode;
    return status;
  }
  written = closeReport() && written;
  // The target is replaced only after the report is complete and in place.
  if (!written || !commitReport()) return kExitTrouble;
  if (options_.fixMode && !commitTarget()) return kExitTrouble;
  return status;
}

}  // namespace

namespace {

// The classic command line: the source first, then the target of a fix
// run, then the reporting file, whose place depends on the count of
// options; "?" in the source asks for the tag listing. Guarded against
// what is likeliest a file list (icaddlint *.txt), which would otherwise
// overwrite the second file with the report.
bool classicRequest(const std::vector<std::string>& args, Request& request, System& system) {
  OutputStream& err = system.standardError();
  request.options = scanOptions(args);
  const RunOptions& options = request.options;
  if (std::string conflict = encodingConflict(options); !conflict.empty()) {
    err.print("icaddlint: %s\n", conflict.c_str());
    return false;
  }
  std::size_t usable = options.fixMode ? 3 : 2;  // source, target of a fix run, report
  std::size_t names = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (isOptionGroup(args[i]) || ++names <= usable) continue;
    err.print(
        "icaddlint: '%s' is one file name too many: the classic command line takes SOURCE [REPORT], or "
        "SOURCE TARGET [REPORT] /f; to check several files write: icaddlint --check FILE...\n",
        printableName(args[i]).c_str());
    return false;
  }
  // An argument that holds options is never taken for a file name.
  auto positional = [&args](std::size_t index) -> std::optional<std::string> {
    if (index >= args.size() || isOptionGroup(args[index])) return std::nullopt;
    return args[index];
  };
  request.source = args[1];
  std::size_t reportIndex = options.fixMode ? 3 : 2;
  if (static_cast<int64_t>(reportIndex) < options.positionalCount) request.report = positional(reportIndex);
  if (args[1].find('?') != std::string::npos) {
    request.action = Request::Action::kListTags;
    return true;
  }
  if (!options.fixMode) {
    std::string fixOnly;
    for (auto [set, text] : {std::pair{options.insertParagraphs, "/p"}, {options.softReturns, "/c"},
                             {options.keepAttributes, "/a"}})
      if (set) fixOnly += fixOnly.empty() ? text : std::string(" ") + text;
    if (!fixOnly.empty())
      err.print("icaddlint: warning: %s %s only in a fix run (with /f); this check goes on as if %s\n",
                fixOnly.c_str(), fixOnly.size() > 2 ? "act" : "acts",
                fixOnly.size() > 2 ? "they were not given" : "it was not given");
  } else {
    request.target = positional(2);
    if (!request.target || request.target->empty()) {
      err.print("icaddlint: a fix run needs a target file; see icaddlint --help\n");
      return false;
    }
  }
  // A report named like the source or the target is refused as such later.
  bool clash = request.report && (system.sameFile(*request.report, request.source) ||
                                  (request.target && system.sameFile(*request.report, *request.target)));
  if (request.report && !clash && !mayHoldClassicReport(*request.report, system)) {
    if (options.fixMode)
      err.print("icaddlint: %s exists and is not an icaddlint report; not overwritten\n",
                printableName(*request.report).c_str());
    else
      err.print("icaddlint: %s exists and is not an icaddlint report; not overwritten. To check both files "
                "write: icaddlint --check %s %s\n",
                printableName(*request.report).c_str(), printableName(request.source).c_str(),
                printableName(*request.report).c_str());
    return false;
  }
  return true;
}

// The settings in force for one source, and where each came from.
int showConfiguration(const Request& request, ConfigurationFinder* configurations, System& system) {
  OutputStream& out = system.standardOutput();
  out.setDosLineEnds(false);
  Configuration configuration;
  std::string error;
  if (configurations != nullptr && !configurations->forSource(request.source, configuration, error)) {
    system.standardError().print("icaddlint: %s\n", printableName(error).c_str());
    return kExitTrouble;
  }
  // An origin names the configuration file.
  auto originOf = [&configuration](const std::string& key) -> std::string {
    std::string found = "default";
    for (const auto& [name, origin] : configuration.origins)
      if (name == key) found = origin;
    return printableName(found);
  };
  const RunOptions& o = request.options;
  out.print("# settings for %s\n", printableName(request.source).c_str());
  out.print("# configuration file: %s\n",
            configuration.file.empty() ? "none" : printableName(configuration.file).c_str());
  bool encodingGiven = !o.guessesEncoding();
  std::string encoding = o.macHighBit ? "mac" : o.pcHighBit ? "cp437" : o.newEncoding() != SourceEncoding::kNone ? sourceEncodingName(o.newEncoding()) : o.readBytes ? "bytes" : configuration.encoding.value_or("auto");
  out.print("encoding = \"%s\"  # %s\n", encoding.c_str(),
            encodingGiven ? "command line" : originOf("encoding").c_str());
  auto flag = [&](const char* key, bool given, const std::optional<bool>& configured) {
    out.print("%s = %s  # %s\n", key, given || configured.value_or(false) ? "true" : "false",
              given ? "command line" : originOf(key).c_str());
  };
  flag("paragraphs", o.insertParagraphs, configuration.paragraphs);
  flag("keep-attributes", o.keepAttributes, configuration.keepAttributes);
  flag("soft-returns", o.softReturns, configuration.softReturns);
  flag("global-replace", o.globalReplace, configuration.globalReplace);
  std::string lineEnds = request.lineEndsGiven ? (request.lineEnds == LineEnds::kCrLf ? "crlf" : "keep")
                                               : configuration.lineEnds.value_or("keep");
  out.print("line-ends = \"%s\"  # %s\n", lineEnds.c_str(),
            request.lineEndsGiven ? "command line" : originOf("line-ends").c_str());
  std::string rules = request.rulesFolder ? *request.rulesFolder : configuration.rules.value_or("(installed)");
  out.print("rules = \"%s\"  # %s\n", rules.c_str(), request.rulesFolder ? "command line" : originOf("rules").c_str());
  std::string disabled;
  for (const std::string& id : request.disabledRules) disabled += (disabled.empty() ? "\"" : ", \"") + id + "\"";
  for (const std::string& id : configuration.disable) disabled += (disabled.empty() ? "\"" : ", \"") + id + "\"";
  out.print("disable = [%s]  # %s\n", disabled.c_str(),
            !request.disabledRules.empty() && !configuration.disable.empty() ? ("command line and " + originOf("disable")).c_str()
            : !request.disabledRules.empty()                                 ? "command line"
                                                                             : originOf("disable").c_str());
  if (configuration.maxWarnings)
    out.print("max-warnings = %lld  # %s\n", static_cast<long long>(*configuration.maxWarnings),
              originOf("max-warnings").c_str());
  static const char* const kLevels[] = {"error", "warning", "note", "off"};
  for (int rule = 0; rule < kRuleCount; ++rule) {
    RuleLevel level = configuration.severity[static_cast<std::size_t>(rule)];
    if (level == RuleLevel::kRuleDefault) continue;
    std::string id = ruleInfo(static_cast<Rule>(rule)).id;
    out.print("severity.%s = \"%s\"  # %s\n", id.c_str(), kLevels[static_cast<int>(level)],
              originOf("severity." + id).c_str());
  }
  return out.close() ? kExitClean : kExitTrouble;
}

int writeHelpOrVersion(const Request& request, OutputStream& out) {
  out.setDosLineEnds(false);
  if (request.action == Request::Action::kHelp) {
    out.write(helpText());
  } else if (request.action == Request::Action::kShortHelp) {
    out.write(shortHelpText());
  } else if (request.action == Request::Action::kExplain) {
    Rule rule;
    ruleById(request.explainedRule, rule);
    out.write(explanationText(rule));
  } else {
    out.print("icaddlint %s\n", kVersion);
  }
  return out.close() ? kExitClean : kExitTrouble;
}

}  // namespace

int runIcaddlint(const std::vector<std::string>& args, System& system, const FrontEnds& frontEnds) {
  OutputStream& err = system.standardError();
  std::string programName = args.empty() ? "icaddlint" : args[0];
  if (args.size() < 2) {
    writeUsage(err, programName);
    err.print("\n\nicaddlint --help shows the modern command line, with every option.\n");
    err.flush();
    return kExitTrouble;
  }
  Request request;
  if (isModernCommandLine(args)) {
    std::string error;
    request = parseModernCommandLine(args, error);
    if (!error.empty()) {
      // The message quotes the arguments it refuses, which may be names.
      err.print("icaddlint: %s; see 'icaddlint --help'\n", printableName(error).c_str());
      err.flush();
      return kExitTrouble;
    }
    if (request.action == Request::Action::kHelp || request.action == Request::Action::kShortHelp ||
        request.action == Request::Action::kVersion || request.action == Request::Action::kExplain)
      return writeHelpOrVersion(request, system.standardOutput());
    if (request.action == Request::Action::kMerge) {
      if (request.report && !mayHoldReport(*request.report, system)) {
        err.print("icaddlint: %s exists and is not a report of icaddlint; remove it or choose another name for "
                  "the report. Nothing was written.\n",
                  printableName(*request.report).c_str());
        err.flush();
        return kExitTrouble;
      }
      int status = kExitTrouble;
      if (frontEnds.merge != nullptr) status = frontEnds.merge(request, system);
      else err.print("icaddlint: this build cannot join shard reports (--merge)\n");
      err.flush();
      return status;
    }
  } else if (!classicRequest(args, request, system)) {
    err.flush();
    return kExitTrouble;
  }
  std::unique_ptr<ConfigurationFinder> configurations;
  if (request.modern && !request.noConfig && frontEnds.configuration != nullptr)
    configurations = frontEnds.configuration(system, request.configFile);
  std::unique_ptr<IgnoredFiles> ignores;
  if (request.modern && request.recursive && !request.noIgnore && frontEnds.ignores != nullptr)
    ignores = frontEnds.ignores(system);
  if (request.action == Request::Action::kShowConfig) {
    int shown = showConfiguration(request, configurations.get(), system);
    err.flush();
    return shown;
  }
  int status;
  try {
    if (request.modern && request.action == Request::Action::kRun) {
      status = runBatch(request, system, configurations.get(), ignores.get());
    } else {
      Driver driver(request, system);
      status = driver.run();
    }
  } catch (const std::bad_alloc&) {
    // The driver is gone by now, and with it every scratch file.
    err.print("icaddlint: out of memory; no file was replaced.\n");
    status = kExitTrouble;
  }
  err.flush();
  return status;
}

}  // namespace icaddlint

namespace icaddlint {

BatchOutcome runBatchFile(const Request& request, const BatchFile& file, System& system) {
  BatchOutcome outcome;
  try {
    Driver driver(request, system, &file, &outcome);
    outcome.status = driver.run();
  } catch (const std::bad_alloc&) {
    outcome.status = kExitTrouble;
    outcome.repaired = false;
    outcome.failure = request.target ? "out of memory; it was not replaced" : "out of memory";
  }
  if (outcome.status == kExitTrouble && outcome.failure.empty() && !outcome.refused)
    outcome.failure = "could not be done";
  return outcome;
}

}  // namespace icaddlint
