#include "driver/driver.h"

#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/options.h"
#include "driver/replacing_stream.h"
#include "driver/screening.h"
#include "driver/usage.h"
#include "global/replacer.h"
#include "global/rule_file.h"
#include "tags/tag_listing.h"
#include "version.h"

namespace icaddlint {

namespace {

// The repaired copy is written to a scratch file beside the target, which
// takes the target's place only once it and the report are complete. On its
// way it passes through the clean-up's rules. A target that is not a
// regular file (a device, a pipe) is written directly, as it comes.
struct Target {
  std::string path;
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<ReplacingOutputStream> cleanUp;
  OutputStream* stream = nullptr;
};

// Rule files are read and parsed before anything is written.
struct LoadedRules {
  std::vector<global::Rule> rules;
  std::unique_ptr<global::RuleSet> set;
};

class Driver {
 public:
  Driver(const Request& request, System& system)
      : request_(request), system_(system), err_(system.standardError()), options_(request.options),
        reportName_(request.report) {}

  int run();

 private:
  bool refuseSameFiles();
  int64_t runSource();
  const global::RuleSet* loadRules(const char* name);
  bool openReport();
  bool openTarget();
  bool spoolSource();
  bool preprocess();
  bool closeTarget();
  bool closeReport();
  bool commitReport();
  bool commitTarget();

  const Request& request_;
  System& system_;
  OutputStream& err_;
  RunOptions options_;
  std::list<LoadedRules> loaded_;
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
  std::string sourcePath_;  // the source as the run reads it
};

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
  std::optional<std::string> path = system_.findRuleFile(name);
  if (!path) {
    err_.print(
        "icaddlint: the rule file %s is neither in the current directory nor among the installed "
        "rules; reinstall icaddlint or put one here. Nothing was written.\n",
        name);
    return nullptr;
  }
  std::unique_ptr<InputSource> input = system_.openInput(*path);
  if (input == nullptr) {
    err_.print("icaddlint: cannot read the rule file %s; nothing was written.\n", path->c_str());
    return nullptr;
  }
  std::string text;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = input->read(block, sizeof block)) > 0;)
    text.append(reinterpret_cast<const char*>(block), got);
  global::ParsedRules parsed = global::parseRuleFile(text);
  if (parsed.error) {
    err_.print("icaddlint: %s line %zu: %s; correct that line. Nothing was written.\n",
               path->c_str(), parsed.error->line, parsed.error->message.c_str());
    return nullptr;
  }
  LoadedRules& loaded = loaded_.emplace_back();
  loaded.rules = std::move(parsed.rules);
  loaded.set = std::make_unique<global::RuleSet>(loaded.rules);
  return loaded.set.get();
}

bool Driver::openReport() {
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
  target_.file = system_.openOutputFile(target_.path);
  if (target_.file == nullptr) {
    err_.print("Cannot open target file.\n");
    return false;
  }
  target_.stream = &target_.file->stream();
  if (target_.file->replaces()) {
    target_.cleanUp = std::make_unique<ReplacingOutputStream>(*cleanUpRules_, *target_.stream, true);
    target_.stream = target_.cleanUp.get();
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
  err_.print("\nCannot open file.\n");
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
  err_.print("\nCannot open input file.\n");
  return false;
}

// A copy that could not be written completely never takes the target's place.
bool Driver::closeTarget() {
  if (target_.stream->close()) return true;
  std::string reason = target_.stream->failure();
  err_.print("icaddlint: cannot write the target file %s: %s\n", target_.path.c_str(),
             reason.empty() ? "the file was not written completely" : reason.c_str());
  return false;
}

bool Driver::closeReport() {
  bool written = report_->close() || report_->status() == OutputStream::Status::kPipeClosed;
  if (written) return true;
  const std::string& reason = report_->failure();
  if (reportName_)
    err_.print("icaddlint: cannot write the report to %s: %s\n", reportName_->c_str(), reason.c_str());
  else
    err_.print("icaddlint: cannot write the report: %s\n", reason.c_str());
  return false;
}

bool Driver::commitReport() {
  std::string reason;
  if (reportFile_ == nullptr || reportFile_->commit(reason)) return true;
  err_.print("icaddlint: cannot replace the reporting file %s: %s\n", reportName_->c_str(),
             reason.c_str());
  return false;
}

bool Driver::commitTarget() {
  std::string reason;
  if (target_.file->commit(reason)) return true;
  err_.print("icaddlint: cannot replace the target file %s: %s\n", target_.path.c_str(),
             reason.c_str());
  return false;
}

// The classic report is written as the run goes; the formats for tools
// once the findings are complete and located.
int64_t Driver::runSource() {
  OutputStream* target = options_.fixMode ? target_.stream : nullptr;
  if (request_.format == ReportFormat::kText) return runClassic(options_.settings(), *source_, *report_, target);
  ReportDocument document;
  document.toolVersion = kVersion;
  FileReport& file = document.files.emplace_back(runForTools(options_.settings(), *source_, target));
  file.name = request_.source == "/dev/stdin" ? "-" : request_.source;
  renderDocument(request_.format, document, *report_);
  return file.errors;
}

// A run that ends early drops its files uncommitted: every existing file
// stays as it was, and no scratch file is left.
int Driver::run() {
  if (request_.action == Request::Action::kListTags) {
    if (!openReport()) return kExitTrouble;
    writeTagListing(*report_);
    return closeReport() && commitReport() ? kExitClean : kExitTrouble;
  }
  if (options_.fixMode) target_.path = *request_.target;
  sourcePath_ = request_.source;
  System::FileKind sourceKind = system_.fileKind(sourcePath_);
  if (sourceKind == System::FileKind::kOther) {
    // A device may never end (/dev/zero): only files and pipes are read.
    err_.print("\nCannot open file.\n");
    return kExitTrouble;
  }
  if (sourceKind == System::FileKind::kPipe && !spoolSource()) return kExitTrouble;
  source_ = screenSource(sourcePath_, system_, system_.formatClassifier());
  if (source_ == nullptr || refuseSameFiles()) return kExitTrouble;
  if (options_.globalReplace && (improveRules_ = loadRules("improve.rul")) == nullptr)
    return kExitTrouble;
  if (options_.fixMode && (cleanUpRules_ = loadRules("cleancr.rul")) == nullptr)
    return kExitTrouble;
  if (!openReport()) return kExitTrouble;
  if (options_.fixMode && !openTarget()) return kExitTrouble;
  if (options_.globalReplace && !preprocess()) return kExitTrouble;
  int64_t errors = runSource();
  source_.reset();
  bool written = !options_.fixMode || closeTarget();
  written = closeReport() && written;
  // The target is replaced only after the report is complete and in place.
  if (!written || !commitReport()) return kExitTrouble;
  if (options_.fixMode && !commitTarget()) return kExitTrouble;
  return errors != 0 ? kExitErrorsFound : kExitClean;
}

}  // namespace

namespace {

// The classic command line: the source first, then the target of a fix
// run, then the reporting file, whose place depends on the count of
// options; "?" in the source asks for the tag listing.
bool classicRequest(const std::vector<std::string>& args, Request& request, OutputStream& err) {
  request.options = scanOptions(args);
  const RunOptions& options = request.options;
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
  if (!options.fixMode) return true;
  request.target = positional(2);
  if (request.target && !request.target->empty()) return true;
  err.print("icaddlint: a fix run needs a target file; see icaddlint --help\n");
  return false;
}

int writeHelpOrVersion(const Request& request, const std::string& programName, OutputStream& out) {
  out.setDosLineEnds(false);
  if (request.action == Request::Action::kHelp) {
    out.write(helpText(programName));
  } else {
    out.print("icaddlint %s\n", kVersion);
  }
  return out.close() ? kExitClean : kExitTrouble;
}

}  // namespace

int runIcaddlint(const std::vector<std::string>& args, System& system) {
  OutputStream& err = system.standardError();
  std::string programName = args.empty() ? "icaddlint" : args[0];
  if (args.size() < 2) {
    writeUsage(err, programName);
    err.flush();
    return kExitTrouble;
  }
  Request request;
  if (isModernCommandLine(args)) {
    std::string error;
    request = parseModernCommandLine(args, error);
    if (!error.empty()) {
      err.print("icaddlint: %s; see '%s --help'\n", error.c_str(), programName.c_str());
      err.flush();
      return kExitTrouble;
    }
    if (request.action == Request::Action::kHelp || request.action == Request::Action::kVersion)
      return writeHelpOrVersion(request, programName, system.standardOutput());
  } else if (!classicRequest(args, request, err)) {
    err.flush();
    return kExitTrouble;
  }
  int status;
  try {
    Driver driver(request, system);
    status = driver.run();
  } catch (const std::bad_alloc&) {
    // The driver is gone by now, and with it every scratch file.
    err.print("icaddlint: out of memory; no file was replaced.\n");
    status = kExitTrouble;
  }
  err.flush();
  return status;
}

}  // namespace icaddlint
