#include "driver/driver.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/second_pass.h"
#include "rules/tag_patterns.h"
#include "scan/first_pass.h"
#include "driver/options.h"
#include "scan/run.h"
#include "driver/screening.h"
#include "driver/usage.h"
#include "tags/tag_listing.h"
#include "version.h"

namespace icaddlint {

namespace {

// The repaired copy: written to a scratch file beside the target, which
// takes the target's place only when complete. A target that is not a
// regular file (a device, a pipe) is written directly. The clean-up reads
// the repaired copy as it is written, into a scratch file of its own.
struct TargetFile {
  std::string path;
  std::string scratch;  // empty when written directly
  std::unique_ptr<OutputStream> stream;
  std::string cleaned;         // the clean-up's result
  std::optional<int> cleanUp;  // the clean-up program, while it runs
};

class Driver {
 public:
  Driver(const std::vector<std::string>& args, System& system)
      : args_(args), system_(system), err_(system.standardError()), options_(scanOptions(args)) {}

  int run();

 private:
  int runSteps();
  std::optional<std::string> positional(std::size_t index) const;
  bool refuseSameFiles();
  bool openReport();
  bool openTarget();
  bool spoolSource();
  bool preprocess();
  void startCleanUp();
  bool finishTarget();
  void cleanUpTarget();
  bool closeReport();
  void removeScratchFiles();

  const std::vector<std::string>& args_;
  System& system_;
  OutputStream& err_;
  RunOptions options_;
  std::unique_ptr<InputSource> source_;
  std::unique_ptr<OutputStream> reportFile_;
  OutputStream* report_ = nullptr;
  std::optional<std::string> reportName_;
  TargetFile target_;
  std::string sourcePath_;     // the source as the run reads it
  std::string spooled_;       // a copy of a source that can be read only once
  std::string preprocessed_;  // the pre-processed source, a scratch file
};

// The argument at index, unless it holds options: those are never taken for
// a file name.
std::optional<std::string> Driver::positional(std::size_t index) const {
  if (index >= args_.size() || isOptionGroup(args_[index])) return std::nullopt;
  return args_[index];
}

// Nothing may truncate the source, and the report and the target must not
// overwrite each other.
bool Driver::refuseSameFiles() {
  const std::string& source = args_[1];
  const char* clash = nullptr;
  if (options_.fixMode && system_.sameFile(target_.path, source))
    clash = "the target file is the source file";
  else if (reportName_ && system_.sameFile(*reportName_, source))
    clash = "the reporting file is the source file";
  else if (options_.fixMode && reportName_ && system_.sameFile(*reportName_, target_.path))
    clash = "the reporting file is the target file";
  if (clash == nullptr) return false;
  err_.print("icaddlint: %s; nothing was written.\n", clash);
  return true;
}

bool Driver::openReport() {
  if (!reportName_) {
    report_ = &system_.standardOutput();
    return true;
  }
  reportFile_ = system_.openOutput(*reportName_);
  if (reportFile_ == nullptr) {
    err_.print("Cannot open reporting file.\n");
    return false;
  }
  report_ = reportFile_.get();
  return true;
}

bool Driver::openTarget() {
  System::FileKind kind = system_.fileKind(target_.path);
  if (kind == System::FileKind::kPipe || kind == System::FileKind::kOther) {
    target_.stream = system_.openOutput(target_.path);
  } else if (kind != System::FileKind::kDirectory) {
    std::string directory = std::filesystem::path(target_.path).parent_path().string();
    if (auto scratch = system_.createScratchFile(directory)) {
      target_.scratch = scratch->path;
      target_.stream = std::move(scratch->stream);
    }
  }
  if (target_.stream != nullptr) return true;
  err_.print("Cannot open target file.\n");
  return false;
}

// A source that is a pipe can be read only once, but the recogniser, the run
// and its second pass each read it from the start: it is copied to a scratch
// file first, which the run then reads.
bool Driver::spoolSource() {
  std::unique_ptr<InputSource> input = system_.openInput(sourcePath_);
  auto copy = input ? system_.createScratchFile(system_.temporaryDirectory()) : std::nullopt;
  if (copy) {
    spooled_ = copy->path;
    unsigned char block[1 << 16];
    for (std::size_t got; (got = input->read(block, sizeof block)) > 0;)
      copy->stream->writeWithoutLineFeeds(std::string_view(reinterpret_cast<char*>(block), got));
    if (copy->stream->close()) {
      sourcePath_ = spooled_;
      return true;
    }
  }
  err_.print("\nCannot open file.\n");
  return false;
}

// With /g the source is first rewritten by the IMPROVE.RUL rules, and the
// run reads the result.
bool Driver::preprocess() {
  auto scratch = system_.createScratchFile(system_.temporaryDirectory());
  if (scratch) {
    preprocessed_ = scratch->path;
    scratch->stream->close();
    int status = system_.runProgram(
        {system_.helperProgram("global"), sourcePath_, preprocessed_, "improve.rul", "/s"});
    if (status == 0) source_ = system_.openInput(preprocessed_);
    else source_.reset();
  }
  if (source_ != nullptr) return true;
  err_.print("\nCannot open input file.\n");
  return false;
}

// Closes the repaired copy; a copy that could not be written completely
// never takes the target's place.
bool Driver::finishTarget() {
  bool written = target_.stream->close();
  if (written) return true;
  err_.print("icaddlint: cannot write the target file %s: %s\n", target_.path.c_str(),
             target_.stream->failure().c_str());
  if (!target_.scratch.empty()) system_.removeFile(target_.scratch);
  target_.scratch.clear();
  return false;
}

// The global-replace program reads the repaired copy with the cleancr.rul
// rules while it is written, told by a pipe now and then that the copy has
// grown and at the end that it is complete, so that the two work side by
// side. At the end the result replaces the target, or, when the clean-up
// failed, the repaired copy does.
void Driver::startCleanUp() {
  if (target_.scratch.empty()) return;
  std::string directory = std::filesystem::path(target_.path).parent_path().string();
  auto result = system_.createScratchFile(directory);
  if (!result) return;
  result->stream->close();
  target_.cleaned = result->path;
  auto started = system_.startProgramWithPipe(
      {system_.helperProgram("global"), target_.scratch, target_.cleaned, "cleancr.rul", "/s", "/w"});
  if (!started) return;
  target_.cleanUp = started->id;
  target_.stream->announceWritesTo(std::move(started->input));
}

void Driver::cleanUpTarget() {
  int status = target_.cleanUp ? system_.waitForProgram(*target_.cleanUp) : -1;
  target_.cleanUp.reset();
  if (target_.scratch.empty()) return;
  bool cleaned = status == 0 && target_.stream->announced();
  std::string& chosen = cleaned ? target_.cleaned : target_.scratch;
  if (!system_.replaceFile(chosen, target_.path)) {
    err_.print("icaddlint: cannot replace the target file %s\n", target_.path.c_str());
    system_.removeFile(chosen);
  }
  chosen.clear();
}

bool Driver::closeReport() {
  bool written = report_->close() || report_->status() == OutputStream::Status::kPipeClosed;
  if (!written)
    err_.print("icaddlint: cannot write the report: %s\n", report_->failure().c_str());
  return written;
}

void Driver::removeScratchFiles() {
  if (target_.cleanUp) {
    target_.stream.reset();  // the clean-up sees the end of its input
    system_.waitForProgram(*target_.cleanUp);
    target_.cleanUp.reset();
  }
  for (std::string* scratch : {&target_.scratch, &target_.cleaned, &spooled_, &preprocessed_}) {
    if (!scratch->empty()) system_.removeFile(*scratch);
    scratch->clear();
  }
}

// Whatever way the run ends, no scratch file of its own is left behind.
int Driver::run() {
  int status = runSteps();
  removeScratchFiles();
  return status;
}

int Driver::runSteps() {
  bool listing = args_[1].find('?') != std::string::npos;
  // The count of positional arguments decides only whether a reporting file
  // was named.
  std::size_t reportIndex = options_.fixMode ? 3 : 2;
  if (static_cast<int64_t>(reportIndex) < options_.positionalCount) reportName_ = positional(reportIndex);
  if (listing) {
    if (!openReport()) return kExitTrouble;
    writeTagListing(*report_);
    return closeReport() ? kExitClean : kExitTrouble;
  }
  if (options_.fixMode) {
    std::optional<std::string> target = positional(2);
    if (!target) {
      err_.print("icaddlint: a fix run needs a target file; see icaddlint --help\n");
      return kExitTrouble;
    }
    target_.path = *target;
  }
  sourcePath_ = args_[1];
  System::FileKind sourceKind = system_.fileKind(sourcePath_);
  if (sourceKind == System::FileKind::kOther) {
    // A device may never end (/dev/zero): only files and pipes are read.
    err_.print("\nCannot open file.\n");
    return kExitTrouble;
  }
  if (sourceKind == System::FileKind::kPipe && !spoolSource()) return kExitTrouble;
  source_ = screenSource(sourcePath_, system_);
  if (source_ == nullptr || refuseSameFiles() || !openReport()) return kExitTrouble;
  if (options_.fixMode && !openTarget()) return kExitTrouble;
  if (options_.globalReplace && !preprocess()) return kExitTrouble;
  if (options_.fixMode) startCleanUp();
  int64_t errors = runClassic(options_.settings(), *source_, *report_, target_.stream.get());
  source_.reset();
  bool written = !options_.fixMode || finishTarget();
  if (options_.fixMode) cleanUpTarget();
  written = closeReport() && written;
  if (!written) return kExitTrouble;
  return errors != 0 ? kExitErrorsFound : kExitClean;
}

}  // namespace

int runIcaddlint(const std::vector<std::string>& args, System& system) {
  OutputStream& out = system.standardOutput();
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "--version")) {
    out.setDosLineEnds(false);
    if (args[1] == "--help") {
      writeUsage(out, args[0]);
      out.print("\n");
    } else {
      out.print("icaddlint %s\n", kVersion);
    }
    return out.close() ? kExitClean : kExitTrouble;
  }
  if (args.size() < 2) {
    writeUsage(system.standardError(), args.empty() ? "icaddlint" : args[0]);
    system.standardError().flush();
    return kExitTrouble;
  }
  Driver driver(args, system);
  int status = driver.run();
  system.standardError().flush();
  return status;
}

}  // namespace icaddlint
