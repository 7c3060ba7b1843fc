#pragma once

// The run of one file: what it takes and what it gives.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/screening.h"
#include "findings/file_report.h"
#include "findings/finding.h"
#include "platform/output_stream.h"
#include "platform/system.h"
#include "replace/replacer.h"
#include "replace/rule_file.h"

namespace icaddlint {

// Rule files are read and parsed before anything is written, once per
// invocation; the rule sets are then shared, read only, by every file.
class RuleFiles {
 public:
  // Null, with a message on err naming the file (and the line), when the
  // rule file cannot be found, read or parsed. The classic form looks in the
  // current directory first; the modern form takes the installed rules, or
  // those of the folder --rules names, so that no file a repository carries
  // changes its fix runs unasked.
  const global::RuleSet* load(const char* name, const Request& request, System& system, OutputStream& err);

 private:
  struct Loaded {
    std::vector<global::ReplaceRule> rules;
    std::unique_ptr<global::RuleSet> set;
  };
  std::list<Loaded> loaded_;
};

// Why one file could not be done, as data: what went wrong and the names
// and words involved. The classic form writes its own text for it on
// standard error, the modern form a reason after the file's name.
struct Failure {
  enum class Kind {
    kNone,
    kDevice,  // a device, which may never end
    kMissing,
    kFolder,
    kRefused,        // by the screening: refusal says why
    kCannotSpool,    // a pipe that cannot be copied to a scratch file
    kCannotRewrite,  // /g: the rewritten copy cannot be made
    kSameFiles,      // name: what is which
    kCannotOpenReport,
    kCannotWriteReport,  // name: the report, or "" for standard output
    kCannotReplaceReport,
    kCannotOpenTarget,
    kCannotWriteTarget,
    kCannotKeepOld,  // name: the backup's
    kCannotReplaceTarget,
    kCannotReadAgain,  // for the diff
    kExport,           // why says it all
  };
  Kind kind = Kind::kNone;
  std::string name;
  std::string why;
  Refusal refusal;
};
// The two renderings: the classic text on standard error, and the reason a
// run of many files gives after the file's name.
void writeClassicFailure(const Failure& failure, OutputStream& err);
std::string failureReason(const Failure& failure);

// What a run of many files gives each of its files.
struct BatchFile {
  std::string name;  // as the reports name the file
  const global::RuleSet* improveRules = nullptr;
  const global::RuleSet* cleanUpRules = nullptr;
  // The file's classic report is written here (text format only).
  OutputStream* textReport = nullptr;
  std::array<bool, kRuleCount> disabled{};
  std::optional<std::string> backupSuffix;
  // The source, when it was read whole already (a small regular file); the
  // run takes the bytes.
  std::string* wholeSource = nullptr;
  bool newTarget = false;  // the target lies in a folder this run made
};

// What the HTML page shows of a file beside its findings: the text their
// places point into and, for a fix run, the copy as the fix pass wrote it
// and what a check of the copy finds.
struct HtmlFileTexts {
  std::string source;
  std::optional<std::string> repaired;
  FileReport remaining;
  // For a check run: the edits a fix run would make (see suggestRepairs).
  std::optional<FileReport> suggested;
};

// The edits the least-change repair makes of stream (the text the check
// read, in its encoding), as the findings of their repair rules, for a
// check run's page; the copy itself is not kept. Linear in the stream; the
// edits listed are bounded as findings are.
FileReport suggestRepairs(std::string_view stream, const RunSettings& settings);

// What became of one file's run.
struct FileOutcome {
  int status = 0;
  FileReport report;  // findings for the formats for tools; counts for all
  bool repaired = false;
  std::string failure;                 // why the file could not be done, in a few words
  std::vector<std::string> notes;      // for standard error, after the file's name
  std::string diff;                    // with --diff: what the fix changes, as a unified diff
  std::optional<HtmlFileTexts> html;   // with --format=html
  bool clash = false;                  // the source is the reporting file: the run is refused
  std::string rendered;                // with --format=gnu: the file's lines, made by the worker
  std::vector<uint64_t> fingerprints;  // with --write-baseline: of its findings' places
  bool refused = false;                // --no-repair: the findings are listed, and nothing was exported
};

// What the caller of one file's run does for it: gives it the rule files
// and the report's stream when the run gets to them, and shows its notes
// and its failure. The modern form's runner keeps them in the file's
// outcome; the classic form writes them on standard error as they come.
class FileRunFront {
 public:
  virtual ~FileRunFront() = default;
  // Null ends the run; the front has said why.
  virtual const global::RuleSet* rules(const char* name) = 0;
  // Where the classic report of a text run goes; false ends the run.
  virtual bool openReport(OutputStream*& report) = 0;
  // Once the file is done, before its target replaces the old one: the
  // report is complete, and in place when commit says so. False ends the run.
  virtual bool finishReport(bool /*commit*/) { return true; }
  virtual void note(const std::string& text) = 0;
  virtual void fail(const Failure& failure) = 0;
};

// Runs one file: request names its source, and its target when it is
// fixed; file gives the rest. Without a front, its notes and its failure
// are kept in the outcome, and memory that runs out fails this file alone.
FileOutcome runFile(const Request& request, const BatchFile& file, System& system,
                    FileRunFront* front = nullptr);

}  // namespace icaddlint
