#include "driver/file_run.h"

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

#include "driver/clashes.h"
#include "driver/command_line.h"
#include "driver/concurrent_check.h"
#include "driver/driver.h"
#include "driver/options.h"
#include "driver/replacing_stream.h"
#include "driver/run_sequence.h"
#include "driver/screening.h"
#include "export/facts_as_written.h"
#include "findings/fingerprint.h"
#include "render/classic_report.h"
#include "render/html.h"
#include "render/text.h"
#include "render/unified_diff.h"
#include "repair/text_guard.h"
#include "replace/replacer.h"
#include "replace/rule_file.h"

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
    err.print(
        "icaddlint: the rule file %s is not among the installed rules; reinstall icaddlint or give the "
        "folder that holds it with --rules=DIR. Nothing was written.\n",
        name);
    return nullptr;
  }
  if (request.rulesFolder)
    err.print("icaddlint: using the rule file %s (--rules)\n", printableName(*path).c_str());
  std::unique_ptr<InputSource> input = system.openInput(*path);
  if (input == nullptr) {
    err.print("icaddlint: cannot read the rule file %s; nothing was written.\n",
              printableName(*path).c_str());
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

void writeClassicFailure(const Failure& failure, OutputStream& err) {
  const char* name = nullptr;
  std::string printable = printableName(failure.name);
  name = printable.c_str();
  switch (failure.kind) {
    case Failure::Kind::kDevice:
    case Failure::Kind::kCannotSpool:
      err.print("\nCannot open file.\n");
      return;
    case Failure::Kind::kRefused:
      return writeClassicRefusal(failure.refusal, err);
    case Failure::Kind::kCannotRewrite:
      err.print("\nCannot open input file.\n");
      return;
    case Failure::Kind::kSameFiles:
      err.print("icaddlint: %s; nothing was written.\n", failure.name.c_str());
      return;
    case Failure::Kind::kCannotOpenReport:
      err.print("Cannot open reporting file.\n");
      return;
    case Failure::Kind::kCannotWriteReport:
      if (failure.name.empty()) err.print("icaddlint: cannot write the report: %s\n", failure.why.c_str());
      else err.print("icaddlint: cannot write the report to %s: %s\n", name, failure.why.c_str());
      return;
    case Failure::Kind::kCannotReplaceReport:
      err.print("icaddlint: cannot replace the reporting file %s: %s\n", name, failure.why.c_str());
      return;
    case Failure::Kind::kCannotOpenTarget:
      err.print("Cannot open target file.\n");
      return;
    case Failure::Kind::kCannotWriteTarget:
      err.print("icaddlint: cannot write the target file %s: %s\n", name, failure.why.c_str());
      return;
    case Failure::Kind::kCannotReplaceTarget:
      err.print("icaddlint: cannot replace the target file %s: %s\n", name, failure.why.c_str());
      return;
    // The classic form has no runs of many files, no backups, diffs or
    // exports: these stay silent in it, as they always were.
    case Failure::Kind::kNone:
    case Failure::Kind::kMissing:
    case Failure::Kind::kFolder:
    case Failure::Kind::kCannotKeepOld:
    case Failure::Kind::kCannotReadAgain:
    case Failure::Kind::kExport:
      return;
  }
}

std::string failureReason(const Failure& failure) {
  auto because = [&failure] { return failure.why.empty() ? std::string() : ": " + failure.why; };
  switch (failure.kind) {
    case Failure::Kind::kNone:
      return {};
    case Failure::Kind::kDevice:
      return "is a device, not a file; only files and pipes are read";
    case Failure::Kind::kMissing:
      return "no such file";
    case Failure::Kind::kFolder:
      return "is a folder; give -r to check the files in it";
    case Failure::Kind::kRefused:
      return refusalReason(failure.refusal);
    case Failure::Kind::kCannotSpool:
      return "cannot be copied to a scratch file to be read" + because();
    case Failure::Kind::kCannotRewrite:
      return "cannot be rewritten by improve.rul (--global-replace) into a scratch file" + because();
    case Failure::Kind::kSameFiles:
      return failure.name;
    case Failure::Kind::kCannotOpenReport:
      return "cannot open the reporting file";
    case Failure::Kind::kCannotWriteReport:
      return "cannot write the report" + because();
    case Failure::Kind::kCannotReplaceReport:
      return "cannot replace the reporting file " + printableName(failure.name) + because();
    case Failure::Kind::kCannotOpenTarget:
      return "cannot write the target file " + printableName(failure.name) + because();
    case Failure::Kind::kCannotWriteTarget:
      return "cannot write the target file " + printableName(failure.name) + ": " + failure.why;
    case Failure::Kind::kCannotKeepOld:
      return "cannot keep the old file as " + printableName(failure.name) + ": " + failure.why +
             "; it was not replaced";
    case Failure::Kind::kCannotReplaceTarget:
      return "cannot replace the target file " + printableName(failure.name) + ": " + failure.why;
    case Failure::Kind::kCannotReadAgain:
      return "cannot read the source again for the diff";
    case Failure::Kind::kExport:
      return failure.why;
  }
  return {};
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
  // Passes a piece on to out, and its status back.
  Status passOn(std::string_view piece, std::string& errorText) {
    out_.writeWithoutLineFeeds(piece);
    if (out_.status() == Status::kOk) return Status::kOk;
    errorText = out_.failure();
    return out_.status();
  }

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
    return passOn(piece_, errorText);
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
    return passOn(std::string_view(data, size), errorText);
  }

 private:
  ConcurrentCheck& check_;
  std::string piece_;
};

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

// One file's run: what it needs beyond the request comes from file and
// front, what it finds goes into outcome, and what it has to say to front.
class FileRun {
 public:
  FileRun(const Request& request, System& system, const BatchFile& file, FileRunFront& front,
          FileOutcome& outcome)
      : request_(request),
        system_(system),
        options_(request.options),
        file_(file),
        front_(front),
        outcome_(outcome) {}
  // A clean-up that works on a thread of its own hands its pieces to the
  // listeners below it till it ends: it goes first.
  ~FileRun() {
    target_.cleanUp.reset();
    target_.checked.reset();
  }
  FileRun(const FileRun&) = delete;
  FileRun& operator=(const FileRun&) = delete;

  int run();

 private:
  // A run that cannot go on: the front shows why.
  void fail(Failure::Kind kind, std::string name = {}, std::string why = {}) {
    Failure failure;
    failure.kind = kind;
    failure.name = std::move(name);
    failure.why = std::move(why);
    front_.fail(failure);
  }
  bool refuseSameFiles();
  // Runs the source; what it found is in counts_.
  void runSource();
  // The exit status that counts call for: the classic form goes by the
  // errors the classic report counts, the modern one by its errors and
  // --max-warnings.
  int statusOf(const FindingCounts& counts) const;
  FileReport runForHtml(OutputStream* target, HtmlFileTexts& texts);
  bool openTarget();
  bool spoolSource();
  bool preprocess();
  bool closeTarget();
  bool commitTarget();
  // The repaired copy checked before it is kept: the status it calls for,
  // or none when --strict keeps the old target.
  std::optional<int> checkRepair();
  FindingCounts sourceCheckCounts();
  void startSourceCheckCounts();
  int64_t sourceTagFaults();
  void note(const std::string& text) { front_.note(text); }
  // How the repaired copy is checked: in the encoding it was written in,
  // and not rewritten by /g again, since the copy is the rewritten text.
  // That is the source's, but for UTF-16: its copy is ASCII with entities
  // (and any odd last byte as it stood), read as UTF-8.
  RunSettings copySettings() const {
    RunSettings settings = options_.settings;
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
  RunOptions options_;
  const BatchFile& file_;
  FileRunFront& front_;
  FileOutcome& outcome_;
  const global::RuleSet* improveRules_ = nullptr;
  const global::RuleSet* cleanUpRules_ = nullptr;
  // Dropped in reverse order: streams before the files they write, and
  // any scratch file that was not committed is removed.
  std::unique_ptr<ScratchFile> spooled_;       // a copy of a source that can be read only once
  std::unique_ptr<ScratchFile> preprocessed_;  // the source rewritten for /g
  std::unique_ptr<InputSource> source_;
  OutputStream* report_ = nullptr;  // the classic report's, where the front wants it
  Target target_;
  std::unique_ptr<StringOutputStream> diffCopy_;            // with --diff, the repaired copy
  std::unique_ptr<ScratchFile> exportCopy_;                 // with --export, the repaired copy
  std::unique_ptr<exporting::FactsAsWritten> exportFacts_;  // its first look, taken as it is written
  std::unique_ptr<ConcurrentCheck> copyCheck_;              // the repaired copy, checked as it is written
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
};

// Nothing may change the source, and the report and the target must not
// overwrite each other.
bool FileRun::refuseSameFiles() {
  RunFiles run;
  RunFiles::File& file = run.files.emplace_back();
  file.source = fileKey(request_.sources.front(), system_);
  if (options_.fixMode) file.target = fileKey(target_.path, system_);
  if (request_.report) run.report = fileKey(*request_.report, system_);
  std::vector<Clash> clashes = findClashes(run);
  if (clashes.empty()) return false;
  fail(Failure::Kind::kSameFiles, classicClashText(clashes.front().kind));
  return true;
}

bool FileRun::openTarget() {
  std::optional<std::uint64_t> size = source_->size();
  bool large = size && *size >= kSmallFileLimit;
  if (request_.diff || exporting()) {
    bool dos = lineEnds_ == LineEndStyle::kCrLf;
    // An export's copy is kept in a scratch file, to be read back in blocks.
    OutputStream* copy = nullptr;
    if (exporting()) {
      exportCopy_ = system_.createScratchFile(system_.temporaryDirectory());
      if (exportCopy_ == nullptr) {
        std::string why = system_.lastFailure();
        fail(Failure::Kind::kExport, sourcePath_,
             "cannot keep the repaired copy for the export" + (why.empty() ? "" : ": " + why));
        return false;
      }
      copy = &exportCopy_->stream();
      copy->setDosLineEnds(dos);
      // The first look at a large copy is taken as it is written.
      if (large) {
        exportFacts_ = std::make_unique<exporting::FactsAsWritten>(*copy);
        copy = exportFacts_.get();
      }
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
      if (exporting() && large) {
        if (request_.verify) {
          copyCheck_ = std::make_unique<ConcurrentCheck>(copySettings());
          target_.cleanUp->copyTo(*copyCheck_);
        }
        target_.cleanUp->rewriteAlongside();
      }
    } else if (exporting() && large && request_.verify) {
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
  // A small copy is cleaned up and checked faster by this thread than a
  // thread is started, and is held in memory until it is complete.
  bool small = size && !large;
  bool fresh = small && file_.newTarget;
  target_.file = fresh   ? system_.openNewSmallOutputFile(target_.path)
                 : small ? system_.openSmallOutputFile(target_.path)
                         : system_.openOutputFile(target_.path);
  if (target_.file == nullptr) {
    fail(Failure::Kind::kCannotOpenTarget, target_.path, system_.lastFailure());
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
bool FileRun::spoolSource() {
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
  fail(Failure::Kind::kCannotSpool, sourcePath_, system_.lastFailure());
  return false;
}

// With /g the source is first rewritten by the IMPROVE.RUL rules into a
// scratch file, which the run then reads.
bool FileRun::preprocess() {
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
  fail(Failure::Kind::kCannotRewrite, sourcePath_, system_.lastFailure());
  return false;
}

// A copy that could not be written completely never takes the target's place.
bool FileRun::closeTarget() {
  if (target_.stream->close()) return true;
  std::string reason = target_.stream->failure();
  if (reason.empty()) reason = "the file was not written completely";
  fail(Failure::Kind::kCannotWriteTarget, target_.path, reason);
  return false;
}

bool FileRun::commitTarget() {
  std::string reason;
  if (file_.backupSuffix && !target_.file->keepOldAs(*file_.backupSuffix, reason)) {
    fail(Failure::Kind::kCannotKeepOld, target_.path + *file_.backupSuffix, reason);
    return false;
  }
  if (target_.file->commit(reason)) return true;
  fail(Failure::Kind::kCannotReplaceTarget, target_.path, reason);
  return false;
}

// The classic report is written as the run goes; the formats for tools
// once the findings are complete and located.
void FileRun::runSource() {
  OutputStream* target = options_.fixMode ? target_.stream : nullptr;
  auto countsOf = [](const FileReport& file) {
    return FindingCounts{file.classicErrors, file.errors, file.warnings, file.notes};
  };
  if (request_.format == ReportFormat::kText && !request_.modern) {
    // The classic form's report, streamed as it always was.
    counts_.classicErrors =
        runClassic(options_.settings, *source_, *report_, target, kPasses, &facts_, &repairs_);
    return;
  }
  if (request_.format == ReportFormat::kText) {
    ClassicReport classic(*report_, request_.quiet);
    RuleFilter filter(classic, file_.disabled);
    icaddlint::runSource(options_.settings, *source_, filter, target, nullptr, kPasses, &facts_, &repairs_);
    counts_ = classic.counts();
    outcome_.report.classicErrors = counts_.classicErrors;
    outcome_.report.errors = counts_.errors;
    outcome_.report.warnings = counts_.warnings;
    outcome_.report.notes = counts_.notes;
    return;
  }
  FileReport& file = outcome_.report;
  if (request_.format == ReportFormat::kHtml) {
    file = runForHtml(target, outcome_.html.emplace());
    if (request_.baseline || request_.writeBaseline) fingerprintFindings(file, *source_);
  } else {
    file = runForTools(options_.settings, *source_, target, kPasses, &repairs_, &file_.disabled);
    if (request_.format == ReportFormat::kSarif || request_.format == ReportFormat::kJson ||
        request_.baseline || request_.writeBaseline)
      fingerprintFindings(file, *source_);
  }
  facts_ = file.sourceFacts;
  file.name = file_.name;
  counts_ = countsOf(file);
}

int FileRun::statusOf(const FindingCounts& counts) const {
  if (!request_.modern) return counts.classicErrors != 0 ? kExitErrorsFound : kExitClean;
  bool tooManyWarnings = request_.maxWarnings && counts.warnings > *request_.maxWarnings;
  return counts.errors != 0 || tooManyWarnings ? kExitErrorsFound : kExitClean;
}

// The HTML page shows the text the places point into (under /g the
// rewritten one), and for a fix run the copy and what a check of it finds.
FileReport FileRun::runForHtml(OutputStream* target, HtmlFileTexts& texts) {
  unsigned char block[1 << 16];
  for (std::size_t got; (got = source_->read(block, sizeof block)) > 0;)
    texts.source.append(reinterpret_cast<const char*>(block), got);
  source_->rewind();
  if (target == nullptr) {
    // A check run's page suggests the repair under each finding: the
    // least-change repair over the text in memory costs about one more
    // check, and the page holds that text already.
    texts.suggested = suggestRepairs(texts.source, options_.settings);
    return runForTools(options_.settings, *source_, nullptr, kPasses, &repairs_, &file_.disabled);
  }
  KeepingOutputStream copy(*target);
  FileReport file = runForTools(options_.settings, *source_, &copy, kPasses, &repairs_, &file_.disabled);
  texts.repaired = copy.kept();
  MemoryInputSource again(*texts.repaired);
  texts.remaining = runForTools(copySettings(), again, nullptr);
  return file;
}

void FileRun::guessEncoding() {
  if (options_.settings.encoding != SourceEncoding::kNone) return;
  std::optional<std::uint64_t> size = source_->size();
  std::size_t wanted =
      size && *size < kEncodingGuessBytes ? static_cast<std::size_t>(*size) : kEncodingGuessBytes;
  std::string head(wanted, '\0');
  std::size_t got = 0;
  for (std::size_t more;
       got < head.size() &&
       (more = source_->read(reinterpret_cast<unsigned char*>(head.data()) + got, head.size() - got)) > 0;)
    got += more;
  unsigned char next;
  bool complete = got < kEncodingGuessBytes && (got < head.size() || source_->read(&next, 1) == 0);
  source_->rewind();
  head.resize(got);
  guess_ = guessSourceEncoding(head, complete);
  if (!options_.detectEncoding) return;
  options_.settings.encodingDetected = true;
  options_.settings.encoding = guess_.encoding;
}

void FileRun::noteEncoding() {
  SourceEncoding encoding = options_.settings.encoding;
  if (options_.settings.encodingDetected && !guess_.ascii) {
    switch (encoding) {
      case SourceEncoding::kUtf8:
        note("read as UTF-8");
        break;
      case SourceEncoding::kUtf16:
        note("read as UTF-16");
        break;
      case SourceEncoding::kWindows1252:
        note(
            "read as Windows-1252; a DOS or Macintosh file needs /h or /m (--encoding=cp437 or "
            "--encoding=mac)");
        break;
      default:
        note(
            "read as bytes: its first 64 KiB are neither UTF-8 nor Windows-1252; name the encoding with "
            "--encoding (cp437 for a DOS file, mac for a Macintosh one)");
        break;
    }
  }
  if (encoding == SourceEncoding::kNone && !options_.settings.encodingDetected &&
      !facts_.validUtf8WithNonAscii() && guess_.encoding == SourceEncoding::kWindows1252) {
    note(
        "note: the file looks like Windows-1252; read it with /w (--encoding=windows-1252) to have each "
        "character that is not ASCII written as its entity; a DOS or Macintosh file needs /h or /m");
  } else if (encoding == SourceEncoding::kNone && facts_.validUtf8WithNonAscii()) {
    note(
        "note: the file is UTF-8 with characters that are not ASCII; read it with /u (--encoding=utf-8) to "
        "have each written as its entity");
  } else if ((encoding == SourceEncoding::kCp437 || encoding == SourceEncoding::kMac) &&
             facts_.validUtf8WithNonAscii()) {
    note(std::string("warning: the file is UTF-8, which the ") +
         (encoding == SourceEncoding::kMac ? "/m" : "/h") +
         " table misreads: each of its characters that is not ASCII becomes two or three wrong ones; use /u "
         "(--encoding=utf-8)");
  } else if (encoding == SourceEncoding::kUtf8 && facts_.mostlyIllFormedUtf8()) {
    note(
        "note: the file does not look like UTF-8: most of its bytes above 127 are not well-formed UTF-8; "
        "if it is Windows-1252, use /w (--encoding=windows-1252)");
  }
}

// The report of a fix run repairs the tag patterns instead of listing them:
// what the source had is what a check of it reports, with the same options.
// A repair by the fewest edits made that check for its report already.
FindingCounts FileRun::sourceCheckCounts() {
  if (const std::optional<std::array<int64_t, kRuleCount>>& found = repairs_.sourceFindings) {
    FindingCounts counts;
    for (std::size_t rule = 0; rule < found->size(); ++rule) {
      if (file_.disabled[rule]) continue;
      int64_t count = (*found)[rule];
      const RuleInfo& info = ruleInfo(static_cast<Rule>(rule));
      (info.severity() == Severity::kError     ? counts.errors
       : info.severity() == Severity::kWarning ? counts.warnings
                                               : counts.notes) += count;
      if (info.classicError()) counts.classicErrors += count;
    }
    return counts;
  }
#if !defined(__EMSCRIPTEN__)
  if (sourceCounts_.valid()) return sourceCounts_.get();
#endif
  CountingSink counting;
  RuleFilter filter(counting, file_.disabled);
  source_->rewind();
  icaddlint::runSource(options_.settings, *source_, filter, nullptr);
  return counting.counts();
}

// The check of a large source for the note of its fix run reads a second
// reader of it on a thread of its own while the run reads: it depends on
// nothing the run does. A repair by the fewest edits checks its source for
// its report, which gives the count.
void FileRun::startSourceCheckCounts() {
#if !defined(__EMSCRIPTEN__)
  if (options_.settings.leastRepair) return;
  std::optional<std::uint64_t> size = source_->size();
  if (!size || *size < kSmallFileLimit) return;
  std::unique_ptr<InputSource> reader = source_->independentReader();
  if (reader == nullptr) return;
  std::array<bool, kRuleCount> disabled = file_.disabled;
  try {
    sourceCounts_ =
        std::async(std::launch::async, [reader = std::move(reader), disabled, settings = options_.settings] {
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
int64_t FileRun::sourceTagFaults() {
  class TagFaults : public FindingSink {
   public:
    int64_t count = 0;

   protected:
    void take(const Finding& finding) override {
      if (isTagFault(finding.rule)) ++count;
    }
  } faults;
  source_->rewind();
  icaddlint::runSource(options_.settings, *source_, faults, nullptr);
  source_->rewind();
  return faults.count;
}

std::optional<int> FileRun::checkRepair() {
  int unchecked = statusOf(counts_);
  // A small copy is read back from the memory that holds it until it is made.
  std::unique_ptr<InputSource> copy = exporting() ? system_.openInput(exportCopy_->path())
                                      : request_.diff
                                          ? std::make_unique<MemoryInputSource>(diffCopy_->contents())
                                          : target_.file->readBack();
  if (copy == nullptr) return unchecked;  // a device or a pipe, written as it came
  bool lost = false;
  // The fix pass names what it took for a tag and dropped; under --strict the
  // text of source and copy is compared in full as well.
  std::optional<TextLoss> loss;
  if (request_.strict) loss = firstTextLoss(*source_, options_.settings, *copy);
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
  auto errorsOf = [this](const FindingCounts& counts) {
    return request_.modern ? counts.errors : counts.classicErrors;
  };
  note("repaired copy: " + std::to_string(errorsOf(*remaining)) + " errors remain (the source had " +
       std::to_string(errorsOf(sourceCheckCounts())) + ")");
  return statusOf(*remaining);
}

// What the fix changes, from the source as given (before /g) to the copy.
bool FileRun::writeDiff() {
  std::unique_ptr<InputSource> original = system_.openInput(sourcePath_);
  if (original == nullptr) {
    fail(Failure::Kind::kCannotReadAgain, sourcePath_);
    return false;
  }
  std::string bytes;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = original->read(block, sizeof block)) > 0;)
    bytes.append(reinterpret_cast<const char*>(block), got);
  const std::string& name = file_.name;
  outcome_.diff =
      unifiedDiff(bytes, diffCopy_->contents(), diffFileLabel("a/" + name), diffFileLabel("b/" + name));
  return true;
}

// Each export is written whole beside its place and put there only once
// complete, so that a run that fails leaves no half file.
bool FileRun::writeExports() {
  std::unique_ptr<InputSource> copy = system_.openInput(exportCopy_->path());
  if (copy == nullptr) {
    fail(Failure::Kind::kExport, exportCopy_->path(), "cannot read back the repaired copy for the export");
    return false;
  }
  std::optional<exporting::DocumentFacts> looked;
  if (exportFacts_ != nullptr) looked = exportFacts_->facts();
  exporting::DocumentFacts facts = looked ? std::move(*looked) : exporting::scanFacts(*copy);
  copy->rewind();
  const std::string& name = file_.name;
  char modified[32] = "2000-01-01T00:00:00Z";
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(modified, sizeof modified, "%Y-%m-%dT%H:%M:%SZ", &utc);
  exporting::Metadata metadata = exporting::metadataFor(facts, name == "-" ? std::string() : name,
                                                        request_.language.value_or("en"), modified);
  // Every file is opened first, then all are written in one reading of
  // the copy, and each is put in place once complete.
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<std::unique_ptr<exporting::ZipWriter>> zips;
  std::vector<exporting::ExportTarget> targets;
  std::vector<std::string> paths;
  for (exporting::Format format : request_.exports) {
    std::string path =
        request_.outputDirectory ? target_.path + exporting::formatExtension(format) : target_.path;
    if (system_.sameFile(path, sourcePath_)) {
      fail(Failure::Kind::kExport, path,
           std::string("its ") + exporting::formatName(format) + " export " + path +
               " would replace the source");
      return false;
    }
    files.push_back(system_.openOutputFile(path));
    if (files.back() == nullptr) {
      std::string why = system_.lastFailure();
      fail(Failure::Kind::kExport, path, "cannot write the export " + path + (why.empty() ? "" : ": " + why));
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
      fail(Failure::Kind::kExport, path, "cannot make the EPUB " + path + ": " + targets[i].reason);
      return false;
    }
    std::string reason;
    if (!targets[i].out->close()) {
      fail(Failure::Kind::kExport, path,
           "cannot write the export " + path + ": " + targets[i].out->failure());
      return false;
    }
    if (!files[i]->commit(reason)) {
      fail(Failure::Kind::kExport, path, "cannot put the export in place as " + path + ": " + reason);
      return false;
    }
  }
  for (const exporting::ExportFinding& finding : outline.findings)
    note("export: line " + std::to_string(finding.line) + ": " + finding.message);
  return true;
}

// A run that ends early drops its files uncommitted: every existing file
// stays as it was, and no scratch file is left.
int FileRun::run() {
  if (options_.fixMode && !request_.diff) target_.path = *request_.target;
  sourcePath_ = request_.sources.front();
  std::string* whole = file_.wholeSource;
  System::FileKind sourceKind = whole != nullptr ? System::FileKind::kRegular : system_.fileKind(sourcePath_);
  if (sourceKind == System::FileKind::kOther) {
    // A device may never end (/dev/zero): only files and pipes are read.
    fail(Failure::Kind::kDevice, sourcePath_);
    return kExitTrouble;
  }
  // The classic form finds these out as it opens the source.
  if (request_.modern && sourceKind == System::FileKind::kMissing) {
    fail(Failure::Kind::kMissing, sourcePath_);
    return kExitTrouble;
  }
  if (request_.modern && sourceKind == System::FileKind::kDirectory) {
    fail(Failure::Kind::kFolder, sourcePath_);
    return kExitTrouble;
  }
  if (sourceKind == System::FileKind::kPipe && !spoolSource()) return kExitTrouble;
  Utf16Reading utf16 = options_.settings.encoding == SourceEncoding::kUtf16 ? Utf16Reading::kRequested
                       : options_.detectEncoding                            ? Utf16Reading::kByMark
                                                                            : Utf16Reading::kRefused;
  Refusal refused;
  source_ = screenSource(sourcePath_, system_, system_.formatClassifier(), refused, utf16, whole);
  if (source_ == nullptr) {
    Failure failure;
    failure.kind = Failure::Kind::kRefused;
    failure.name = sourcePath_;
    failure.refusal = std::move(refused);
    front_.fail(failure);
  }
  // The modern form's runner makes these checks for all its files at once.
  if (source_ == nullptr || (!request_.modern && refuseSameFiles())) return kExitTrouble;
  guessEncoding();
  if (options_.fixMode && request_.lineEnds == LineEnds::kKeep)
    lineEnds_ = lineEndStyleOf(*source_, options_.settings.encoding == SourceEncoding::kUtf16);
  if (options_.settings.globalReplace && (improveRules_ = front_.rules("improve.rul")) == nullptr)
    return kExitTrouble;
  // The least-change repair leaves nothing empty for the clean-up to remove.
  if (options_.fixMode && !options_.settings.leastRepair &&
      (cleanUpRules_ = front_.rules("cleancr.rul")) == nullptr)
    return kExitTrouble;
  if (!front_.openReport(report_)) return kExitTrouble;
  if (options_.fixMode && !openTarget()) return kExitTrouble;
  if (options_.settings.globalReplace && !preprocess()) return kExitTrouble;
  // A source whose tags need repair is refused, its report the check's,
  // which lists the faults.
  if (exporting() && request_.noRepair) {
    int64_t faults = sourceTagFaults();
    if (faults != 0) {
      options_.fixMode = false;
      runSource();
      note("--no-repair: the check finds " + std::to_string(faults) +
           (faults == 1 ? " fault of the tags" : " faults of the tags") + "; nothing was exported");
      outcome_.refused = true;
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
  // The target is replaced only after the report is complete and in place.
  bool reported = front_.finishReport(written);
  if (!written || !reported) return kExitTrouble;
  if (options_.fixMode && !commitTarget()) return kExitTrouble;
  outcome_.repaired = options_.fixMode;
  return status;
}

// The front of the modern form's runner: what the file needs it was given,
// and what the run says is kept in the outcome.
class KeepingFront : public FileRunFront {
 public:
  KeepingFront(const BatchFile& file, FileOutcome& outcome) : file_(file), outcome_(outcome) {}
  const global::RuleSet* rules(const char* name) override {
    return std::strcmp(name, "improve.rul") == 0 ? file_.improveRules : file_.cleanUpRules;
  }
  bool openReport(OutputStream*& report) override {
    report = file_.textReport;
    return true;
  }
  void note(const std::string& text) override { outcome_.notes.push_back(text); }
  void fail(const Failure& failure) override {
    if (outcome_.failure.empty()) outcome_.failure = failureReason(failure);
  }

 private:
  const BatchFile& file_;
  FileOutcome& outcome_;
};

}  // namespace

FileOutcome runFile(const Request& request, const BatchFile& file, System& system, FileRunFront* front) {
  FileOutcome outcome;
  if (front != nullptr) {
    // The front says everything itself, and memory that runs out ends the
    // invocation, which says so.
    outcome.status = FileRun(request, system, file, *front, outcome).run();
    return outcome;
  }
  try {
    KeepingFront keeping(file, outcome);
    outcome.status = FileRun(request, system, file, keeping, outcome).run();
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
