#pragma once

// The run of one file: what it takes and what it gives.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "driver/command_line.h"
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

// What a run of many files gives each of its files.
struct BatchFile {
  std::string name;  // as the reports name the file
  const global::RuleSet* improveRules = nullptr;
  const global::RuleSet* cleanUpRules = nullptr;
  // The file's classic report is written here (text format only).
  OutputStream* textReport = nullptr;
  std::array<bool, kRuleCount> disabled{};
  bool inPlace = false;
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
};

// What became of one file of a run of many.
struct BatchOutcome {
  int status = 0;
  FileReport report;  // findings for the formats for tools; counts for all
  bool repaired = false;
  std::string failure;  // why the file could not be done, in a few words
  std::vector<std::string> notes;  // for standard error, after the file's name
  std::string diff;  // with --diff: what the fix changes, as a unified diff
  std::optional<HtmlFileTexts> html;  // with --format=html
  bool clash = false;  // the source is the reporting file: the run is refused
  std::string rendered;  // with --format=gnu: the file's lines, made by the worker
  std::vector<uint64_t> fingerprints;  // with --write-baseline: of its findings' places
  bool refused = false;  // --no-repair: the findings are listed, and nothing was exported
};

// Runs one file of a run of many: request names its source, and its
// target when it is fixed; messages are not written but kept in the outcome.
BatchOutcome runBatchFile(const Request& request, const BatchFile& file, System& system);

}  // namespace icaddlint
