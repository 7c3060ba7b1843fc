/*
 * Turns a command line into one action and an exit status. runIcaddlint parses the arguments into
 * a Request and answers help, version, explanation and merge requests first. It then sets up the
 * configuration and ignore lookups and goes on to the settings display, the tag listing, the batch
 * runner or the classic single-file run. ClassicFront serves the tag listing and the classic run:
 * openReport must succeed before finishReport, which closes the report and commits a report file.
 * Front ends passed in may be null; merging is then refused, and the two lookups are simply left
 * out.
 */
#include "driver/driver.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "driver/file_run.h"
#include "driver/options.h"
#include "driver/report_guard.h"
#include "driver/usage.h"
#include "render/explanation.h"
#include "render/text.h"
#include "tags/tag_listing.h"
#include "version.h"

// The program's front ends: the command line of either form is read, and
// the run handed to the classic form's file run, the runner of many files,
// or the tag listing, the help and the settings shown.

namespace icaddlint {

namespace {

// The classic form's front: the rule files are read and the report opened
// when the run gets to them, and every message goes to standard error as it
// comes, in the classic words.
class ClassicFront : public FileRunFront {
 public:
  // request and system are held by reference, so both must outlive the front.
  ClassicFront(const Request& request, System& system)
      : request_(request), system_(system), err_(system.standardError()) {}
  const global::RuleSet* rules(const char* name) override {
    return rules_.load(name, request_, system_, err_);
  }
  // Without a report name, reportFile_ stays null, which finishReport uses to tell standard output
  // from a file. On failure the message has already been written and the caller's pointer is
  // unchanged.
  bool openReport(OutputStream*& report) override {
    if (!request_.report) {
      report = report_ = &system_.standardOutput();
      return true;
    }
    reportFile_ = system_.openOutputFile(*request_.report);
    if (reportFile_ == nullptr) {
      fail({Failure::Kind::kCannotOpenReport, *request_.report, {}, {}});
      return false;
    }
    report = report_ = &reportFile_->stream();
    return true;
  }
  bool finishReport(bool commit) override {
    // A reader that closes the pipe early, as head does, counts as success. report_ is used
    // without a null test, which is why openReport has to come first.
    if (!(report_->close() || report_->status() == OutputStream::Status::kPipeClosed)) {
      fail({Failure::Kind::kCannotWriteReport, request_.report.value_or(""), report_->failure(), {}});
      return false;
    }
    std::string reason;
    // The tests run left to right: with commit false, or with standard output, commit() is not
    // called and the result is true. Otherwise the commit happens inside this condition, and
    // reason explains a refusal.
    if (!commit || reportFile_ == nullptr || reportFile_->commit(reason)) return true;
    fail({Failure::Kind::kCannotReplaceReport, *request_.report, reason, {}});
    return false;
  }
  void note(const std::string& text) override { err_.print("icaddlint: %s\n", text.c_str()); }
  void fail(const Failure& failure) override { writeClassicFailure(failure, err_); }

 private:
  const Request& request_;
  System& system_;
  OutputStream& err_;
  RuleFiles rules_;
  std::unique_ptr<OutputFile> reportFile_;
  // Points at the stream of reportFile_ or at the system's standard output; it owns neither.
  OutputStream* report_ = nullptr;
};

// The tag listing ("?" in the classic form, --list-tags), where the report goes.
int listTags(const Request& request, System& system) {
  ClassicFront front(request, system);
  OutputStream* report = nullptr;
  if (!front.openReport(report)) return kExitTrouble;
  writeTagListing(*report);
  // Any failure has already been reported through front.fail, so only the exit status is left to
  // choose.
  return front.finishReport(true) ? kExitClean : kExitTrouble;
}

}  // namespace

namespace {

// The settings in force for one source, and where each came from.
int showConfiguration(const Request& request, ConfigurationFinder* configurations, System& system) {
  OutputStream& out = system.standardOutput();
  out.setDosLineEnds(false);
  Configuration configuration;
  std::string error;
  // A null finder leaves the configuration at its defaults. The request must name at least one
  // source, because front() is called without a test.
  if (configurations != nullptr &&
      !configurations->forSource(request.sources.front(), configuration, error)) {
    system.standardError().print("icaddlint: %s\n", printableName(error).c_str());
    return kExitTrouble;
  }
  // An origin names the configuration file.
  auto originOf = [&configuration](const std::string& key) -> std::string {
    // The loop runs to the end on purpose: applyOver appends the origins of the winning settings,
    // so the last match is the one in force. With two origins for one key, the second is shown.
    std::string found = "default";
    for (const auto& [name, origin] : configuration.origins)
      if (name == key) found = origin;
    return printableName(found);
  };
  const RunOptions& o = request.options;
  out.print("# settings for %s\n", printableName(request.sources.front()).c_str());
  out.print("# configuration file: %s\n",
            configuration.file.empty() ? "none" : printableName(configuration.file).c_str());
  bool encodingGiven = !o.guessesEncoding();
  // The first that applies wins: an encoding set in the options, then bytes, then the configured
  // name, then auto.
  std::string encoding = o.settings.encoding != SourceEncoding::kNone
                             ? sourceEncodingName(o.settings.encoding)
                         : o.named.bytes ? "bytes"
                                         : configuration.encoding.value_or("auto");
  out.print("encoding = \"%s\"  # %s\n", encoding.c_str(),
            encodingGiven ? "command line" : originOf("encoding").c_str());
  // An option that is false counts as not given, so the configuration decides. For example, given
  // false and configured true prints true with the configuration's origin, while false and unset
  // prints false.
  auto flag = [&](const char* key, bool given, const std::optional<bool>& configured) {
    out.print("%s = %s  # %s\n", key, given || configured.value_or(false) ? "true" : "false",
              given ? "command line" : originOf(key).c_str());
  };
  flag("paragraphs", o.settings.insertParagraphs, configuration.paragraphs);
  flag("keep-attributes", o.settings.keepAttributes, configuration.keepAttributes);
  flag("soft-returns", o.settings.softReturns, configuration.softReturns);
  flag("global-replace", o.settings.globalReplace, configuration.globalReplace);
  // request.lineEnds starts as kCrLf, so its value alone cannot show whether the user chose it;
  // lineEndsGiven does. With no choice in either place, keep is shown.
  std::string lineEnds = request.lineEndsGiven ? (request.lineEnds == LineEnds::kCrLf ? "crlf" : "keep")
                                               : configuration.lineEnds.value_or("keep");
  out.print("line-ends = \"%s\"  # %s\n", lineEnds.c_str(),
            request.lineEndsGiven ? "command line" : originOf("line-ends").c_str());
  std::string rules =
      request.rulesFolder ? *request.rulesFolder : configuration.rules.value_or("(installed)");
  out.print("rules = \"%s\"  # %s\n", rules.c_str(),
            request.rulesFolder ? "command line" : originOf("rules").c_str());
  // Disabled rules add up instead of replacing each other, so both lists are joined: A from the
  // command line and B from the configuration give "A", "B". An id in both lists appears twice.
  std::string disabled;
  for (const std::string& id : request.disabledRules)
    disabled += (disabled.empty() ? "\"" : ", \"") + id + "\"";
  for (const std::string& id : configuration.disable)
    disabled += (disabled.empty() ? "\"" : ", \"") + id + "\"";
  // Both sources are named only when both lists have entries. The strings built here are
  // temporaries that live until print returns, so their c_str() pointers must not be kept longer.
  out.print("disable = [%s]  # %s\n", disabled.c_str(),
            !request.disabledRules.empty() && !configuration.disable.empty()
                ? ("command line and " + originOf("disable")).c_str()
            : !request.disabledRules.empty() ? "command line"
                                             : originOf("disable").c_str());
  if (configuration.maxWarnings)
    out.print("max-warnings = %lld  # %s\n", static_cast<long long>(*configuration.maxWarnings),
              originOf("max-warnings").c_str());
  // Indexed by RuleLevel, from kError at 0 to kOff at 3, so the order must follow the enum.
  // kRuleDefault is -1 and has to be skipped before the lookup.
  static const char* const kLevels[] = {"error", "warning", "note", "off"};
  for (int rule = 0; rule < kRuleCount; ++rule) {
    RuleLevel level = configuration.severity[static_cast<std::size_t>(rule)];
    if (level == RuleLevel::kRuleDefault) continue;
    std::string id = ruleInfo(static_cast<Rule>(rule)).id;
    out.print("severity.%s = \"%s\"  # %s\n", id.c_str(), kLevels[static_cast<int>(level)],
              originOf("severity." + id).c_str());
  }
  // The status rests on close(), so a failure it reports does not end as a clean exit.
  return out.close() ? kExitClean : kExitTrouble;
}

// The last branch prints the version for any action not tested before it, so a new action sent
// here needs a branch of its own.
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
  // args may be empty, in which case args[0] must not be read.
  std::string programName = args.empty() ? "icaddlint" : args[0];
  if (args.size() < 2) {
    writeUsage(err, programName);
    err.print("\n\nicaddlint --help shows the modern command line, with every option.\n");
    err.flush();
    return kExitTrouble;
  }
  std::string error;
  Request request = parseCommandLine(args, system, error);
  // Notes are printed before the error is tested, so they appear even when the command line is
  // refused.
  for (const std::string& note : request.notes) err.print("icaddlint: %s\n", note.c_str());
  if (!error.empty()) {
    // The modern form's message quotes the arguments it refuses, which may
    // be names; the classic form's makes its names printable itself.
    if (request.modern) err.print("icaddlint: %s; see 'icaddlint --help'\n", printableName(error).c_str());
    else err.print("icaddlint: %s\n", error.c_str());
    err.flush();
    return kExitTrouble;
  }
  if (request.action == Request::Action::kHelp || request.action == Request::Action::kShortHelp ||
      request.action == Request::Action::kVersion || request.action == Request::Action::kExplain)
    return writeHelpOrVersion(request, system.standardOutput());
  if (request.action == Request::Action::kMerge) {
    // This test runs before the merge so that an existing file that is not a report is left
    // untouched.
    if (request.report && !mayHoldReport(*request.report, system)) {
      err.print(
          "icaddlint: %s exists and is not a report of icaddlint; remove it or choose another name for "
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
  std::unique_ptr<ConfigurationFinder> configurations;
  // Stays null for the classic form, with --no-config, or when no finder is supplied; the pointer
  // is passed on as it is.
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
    // Tested before request.modern because either form can ask for the tag listing.
    if (request.action == Request::Action::kListTags) {
      status = listTags(request, system);
    } else if (request.modern) {
      status = runBatch(request, system, configurations.get(), ignores.get());
    } else {
      ClassicFront front(request, system);
      BatchFile file;
      file.name = request.sources.front();
      status = runFile(request, file, system, &front).status;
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
