#pragma once

// The request one invocation makes, read from the modern form of the command
// line, with the choices both forms share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.h"
#include "export/writers.h"
#include "platform/system.h"
#include "render/formats.h"

namespace icaddlint {

// How a repaired copy ends its lines: as its source does, or CR LF.
enum class LineEnds { kKeep, kCrLf };

// One invocation, whichever form of the command line asked for it.
struct Request {
  enum class Action { kRun, kListTags, kHelp, kShortHelp, kVersion, kMerge, kShowConfig, kExplain };
  Action action = Action::kRun;
  std::string explainedRule;  // the rule id of --explain
  bool modern = false;
  RunOptions options;  // fixMode says whether a target is written
  // The modern form's "-" is "/dev/stdin"; the classic form has one source.
  std::vector<std::string> sources;
  std::optional<std::string> target;
  std::optional<std::string> report;  // none: standard output
  ReportFormat format = ReportFormat::kText;
  ColumnUnit columnUnit = ColumnUnit::kDisplay;  // of the gnu lines
  LineEnds lineEnds = LineEnds::kCrLf;
  // Many files: folders walked for these extensions (lower case, no dot).
  bool recursive = false;
  std::vector<std::string> extensions{"txt"};
  std::optional<std::string> outputDirectory;
  bool inPlace = false;
  std::optional<std::string> backupSuffix;
  unsigned jobs = 0;  // 0: one per processor
  std::vector<std::string> disabledRules;
  // Where the modern form takes its rule files from: the installed ones,
  // or those of this folder (--rules=DIR). The classic form looks in the
  // current directory first, as it always has.
  std::optional<std::string> rulesFolder;
  bool quiet = false;
  // --max-warnings=N: more warnings than N (and no error) make exit status 1.
  std::optional<int64_t> maxWarnings;
  bool noProgress = false;
  // An archive split over many jobs: the names of a list file (one a line,
  // or NUL-separated with -0), this job's share of them (shard index from
  // 1 of count), and an exit status of 0 where findings are the only
  // reason for 1, so that a job engine takes such a job for done.
  std::optional<std::string> filesFrom;
  bool nulSeparated = false;
  unsigned shardIndex = 0;  // 0: no sharding
  unsigned shardCount = 0;
  bool exitZero = false;
  enum class Colour { kAuto, kAlways, kNever };
  Colour colour = Colour::kAuto;
  // The configuration file: found for each source (.icaddlint.toml), the
  // one given with --config, or none with --no-config. What the command
  // line gives wins over it.
  std::optional<std::string> configFile;
  bool noConfig = false;
  bool noIgnore = false;  // walks take the files .gitignore names too
  bool lineEndsGiven = false;
  // Accepted findings: those a baseline file lists are not reported, and
  // --write-baseline records the findings of this run as one.
  std::optional<std::string> baseline;
  std::optional<std::string> writeBaseline;
  // The fix run: its repaired copy checked before it is kept (modern
  // --no-verify leaves that out), kept only when no text was lost
  // (--strict), or shown as a unified diff instead of written (--diff).
  bool verify = true;
  bool strict = false;
  bool diff = false;
  // Which repair a fix run makes: the fewest tag edits (--repair=least, the
  // modern form's default) or the classic fix pass (--repair=classic, and
  // always in the classic form).
  enum class Repair { kLeast, kClassic };
  Repair repair = Repair::kClassic;
  bool repairGiven = false;
  // --export: the formats each source is carried into, after its fix pass
  // in memory; --no-repair refuses a source with errors instead, and
  // --lang names the book's language.
  std::vector<exporting::Format> exports;
  bool noRepair = false;
  std::optional<std::string> language;
  // What the command line calls for on standard error without ending the
  // run (a classic option that acts only in a fix run).
  std::vector<std::string> notes;
};

// The most threads a run of many files uses.
inline constexpr unsigned kMaxJobs = 64;

// A command line with an argument that begins with "-" (a lone "-" aside)
// is the modern one; any other is the classic one.
bool isModernCommandLine(const std::vector<std::string>& args);

// "icaddlint --lsp" (with --stdio, as some editors add it): the language
// server, which the program starts in place of a run.
bool isLanguageServerCommandLine(const std::vector<std::string>& args);

// Either command line (isModernCommandLine tells which), as one request.
// On a usage error, error holds the message, without the program's name;
// the classic form's may look at the files named (is the report one).
Request parseCommandLine(const std::vector<std::string>& args, System& system, std::string& error);

// The modern command line, GNU style: options anywhere, "--" ends them,
// and every other argument a source. Slash groups ("/f/p") are options
// here too. On a usage error, error holds the message, without the
// program's name.
Request parseModernCommandLine(const std::vector<std::string>& args, std::string& error);

// Sets the encoding named (as --encoding takes it) in options; false, with
// the message, for an unknown name.
bool setEncodingByName(std::string_view name, RunOptions& options, std::string& error);

// The help text of both forms, every option (--help), and the short one
// of the common options (-h).
std::string helpText();
std::string shortHelpText();

}  // namespace icaddlint
