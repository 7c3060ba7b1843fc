#include "driver/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "driver/clashes.h"
#include "driver/driver.h"
#include "driver/file_run.h"
#include "driver/report_guard.h"
#include "driver/screening.h"
#include "findings/fingerprint.h"
#include "render/formats.h"
#include "render/html.h"
#include "render/text.h"
#include "version.h"

namespace icaddlint {

namespace {

// The status of a check by its counts: errors, or more warnings than
// --max-warnings allows.
int checkStatus(const FileReport& report, std::optional<int64_t> maxWarnings) {
  bool tooManyWarnings = maxWarnings && report.warnings > *maxWarnings;
  return report.errors > 0 || tooManyWarnings ? kExitErrorsFound : kExitClean;
}

using Clock = std::chrono::steady_clock;

// One file of the run, as the sources and the folders walked give it.
struct Item {
  std::string path;  // as the run opens it
  std::string name;  // as the reports name it
  std::optional<std::string> target;
  std::string failure;  // known before the run: a folder that cannot be read, a clash
  uint64_t inode = 0;   // a regular file found in a folder: its inode number, where known
  int64_t index = 0;    // its place among all the files listed, before a shard is taken
  const Configuration* configuration = nullptr;  // its configuration file's settings, if one applies
};

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool hasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Depth first, each folder's names in byte order, so two runs list the
// same files in the same order. Links are not followed, to folders or to
// files: a walk never loops, and never reads or rewrites a file outside the
// tree it was given (a link planted in a repository could lead to a secret
// or to a file of the system). The links passed over are put in links.
// The output folder of the run, when it lies in the tree, is left out: a
// later run would otherwise repair the copies of an earlier one.
struct Walk {
  const std::vector<std::string>& extensions;
  System& system;
  std::vector<Item>& items;
  std::vector<std::string>& links;
  std::optional<System::FileIdentity> outputFolder;
  ConfigurationFinder* configurations = nullptr;  // whose exclude globs leave files out
  IgnoredFiles* ignores = nullptr;                // what version control ignores
};

void walk(const std::string& folder, Walk& run) {
  const std::vector<std::string>& extensions = run.extensions;
  System& system = run.system;
  std::vector<Item>& items = run.items;
  std::vector<std::string>& links = run.links;
  std::vector<System::DirectoryEntry> entries;
  std::string reason;
  if (!system.listDirectory(folder, entries, reason)) {
    items.push_back({folder, folder, std::nullopt, "cannot read the folder: " + reason});
    return;
  }
  // Sorted by reference: a folder may hold thousands of names.
  std::vector<const System::DirectoryEntry*> sorted(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = &entries[i];
  std::sort(
      sorted.begin(), sorted.end(),
      [](const System::DirectoryEntry* a, const System::DirectoryEntry* b) { return a->name < b->name; });
  items.reserve(items.size() + entries.size());
  for (const System::DirectoryEntry* listed : sorted) {
    const System::DirectoryEntry& entry = *listed;
    std::string path = joinPath(folder, entry.name);
    if (run.ignores != nullptr && !entry.link &&
        (entry.kind == System::FileKind::kDirectory ||
         (entry.kind == System::FileKind::kRegular && hasExtension(entry.name, extensions))) &&
        run.ignores->ignored(path, entry.kind == System::FileKind::kDirectory))
      continue;
    if (entry.link) {
      if (entry.kind != System::FileKind::kDirectory && hasExtension(entry.name, extensions))
        links.push_back(std::move(path));
    } else if (entry.kind == System::FileKind::kDirectory) {
      if (run.outputFolder && (entry.inode == 0 || entry.inode == run.outputFolder->inode)) {
        std::optional<System::FileIdentity> identity = system.fileIdentity(path);
        if (identity && identity->device == run.outputFolder->device &&
            identity->inode == run.outputFolder->inode)
          continue;
      }
      walk(path, run);
    } else if (entry.kind == System::FileKind::kRegular && hasExtension(entry.name, extensions)) {
      if (run.configurations != nullptr && run.configurations->excluded(path)) continue;
      items.push_back({path, std::move(path), std::nullopt, std::string(), entry.inode});
    }
  }
}

// The source's path made relative, for its place under the output folder:
// "/", "." and the ".." that would climb out are dropped.
std::string relativePlace(const std::string& path) {
  // Built in place, one name at a time: a run may place thousands of files.
  std::string place;
  place.reserve(path.size());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string_view part(path.data() + start, slash - start);
    if (part == "..") {
      std::size_t last = place.rfind('/');
      place.resize(last == std::string::npos ? 0 : last);
    } else if (!part.empty() && part != ".") {
      if (!place.empty()) place += '/';
      place += part;
    }
    start = slash + 1;
  }
  return place;
}

// Makes folder and the folders above it that are missing.
bool makeFolders(const std::string& folder, System& system, std::string& reason) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1))
    if (system.fileKind(folder.substr(0, slash)) != System::FileKind::kDirectory &&
        !system.makeDirectory(folder.substr(0, slash), reason))
      return false;
  return system.makeDirectory(folder, reason);
}

bool sameIdentity(const System::FileIdentity& a, const System::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A baseline is a text file: its first line names it, then one accepted
// finding a line, its fingerprint, a tab, the file's name as reported.
constexpr std::string_view kBaselineHeader = "# icaddlint baseline 1";

class Batch {
 public:
  Batch(const Request& request, System& system, ConfigurationFinder* configurations, IgnoredFiles* ignores)
      : request_(request),
        system_(system),
        err_(system.standardError()),
        started_(Clock::now()),
        configurations_(configurations),
        ignores_(ignores) {}
  int run();

 private:
  bool listItems();
  bool findConfigurations();
  bool readBaseline();
  void matchBaseline(FileOutcome& outcome, const std::string& name, std::optional<int64_t> maxWarnings);
  bool writeBaseline();
  bool loadRuleFiles();
  void applyConfiguration(const Configuration& configuration, Request& one, BatchFile& file) const;
  bool readList(std::vector<std::string>& names);
  bool placeTargets();
  bool refuseClashes();
  // The parts of refuseClashes: what the sources are, by their identities;
  // where their copies or backups go; the words for a clash.
  using Identities = std::vector<std::optional<System::FileIdentity>>;
  Identities sourceIdentities(bool everyOne, const std::optional<System::FileIdentity>& reportFile,
                              const std::optional<System::FileIdentity>& standardOutput);
  void addCopies(RunFiles& run, const std::optional<System::FileIdentity>& standardOutput);
  std::string clashText(const Clash& clash) const;
  unsigned jobs() const {
    return request_.jobs != 0 ? request_.jobs : std::min(system_.processorCount(), kMaxJobs);
  }
  // The identity of the file each item names, looked up on all the jobs'
  // threads: one stat a file is much of the time a run of small files takes.
  template <typename PathOf>
  std::vector<std::optional<System::FileIdentity>> identitiesOf(PathOf pathOf,
                                                                const std::vector<bool>& wanted = {}) {
    std::vector<std::optional<System::FileIdentity>> identities(items_.size());
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (wanted.empty() || wanted[i]) which.push_back(i);
    system_.runAll(which.size(), jobs(),
                   [&](std::size_t k) { identities[which[k]] = system_.fileIdentity(pathOf(which[k])); });
    return identities;
  }
  void work(std::size_t index);
  void workOn(std::size_t index);
  void finish(std::size_t index);
  void writeFailure(const std::string& name, const std::string& failure);
  // Makes the folder as makeFolders does, once for all the files that go
  // into it.
  bool makeFoldersOnce(const std::string& folder, std::string& reason) {
    {
      std::lock_guard<std::mutex> lock(foldersLock_);
      if (foldersMade_.count(folder) != 0) return true;
    }
    if (!makeFolders(folder, system_, reason)) return false;
    std::lock_guard<std::mutex> lock(foldersLock_);
    foldersMade_.insert(folder);
    return true;
  }
  void showProgress(bool last);
  // Colour where a person reads the lines: on a terminal, unless NO_COLOR
  // is set; FORCE_COLOR and --color=always give it anywhere.
  bool wantsColour() {
    if (request_.format != ReportFormat::kGnu || request_.colour == Request::Colour::kNever) return false;
    if (request_.colour == Request::Colour::kAlways) return true;
    std::optional<std::string> none = system_.environmentVariable("NO_COLOR");
    if (none && !none->empty()) return false;
    std::optional<std::string> force = system_.environmentVariable("FORCE_COLOR");
    if (force && !force->empty() && *force != "0") return true;
    std::optional<std::string> term = system_.environmentVariable("TERM");
    return !request_.report && system_.standardOutputIsTerminal() && !(term && *term == "dumb");
  }
  void writeSummary();
  // What the page shows of each file beside its findings.
  std::vector<HtmlTexts> htmlViews() const {
    std::vector<HtmlTexts> views(document_.files.size());
    for (std::size_t i = 0; i < views.size() && i < htmlTexts_.size(); ++i) {
      if (!htmlTexts_[i]) continue;
      const HtmlFileTexts& texts = *htmlTexts_[i];
      views[i].source = texts.source;
      views[i].sourceShown = true;
      if (texts.repaired) {
        views[i].repaired = *texts.repaired;
        views[i].repairedShown = true;
        views[i].remaining = &texts.remaining;
      }
      if (texts.suggested) views[i].suggested = &*texts.suggested;
    }
    return views;
  }

  // An existing file may be written over only when it is a baseline.
  bool mayHoldBaseline(const std::string& path) {
    if (system_.fileKind(path) != System::FileKind::kRegular) return true;
    std::unique_ptr<InputSource> input = system_.openInput(path);
    if (input == nullptr) return true;
    std::string head(kBaselineHeader.size(), '\0');
    std::size_t got = input->read(reinterpret_cast<unsigned char*>(head.data()), head.size());
    if (got == 0 || kBaselineHeader.substr(0, got) == std::string_view(head).substr(0, got)) return true;
    return usageError(printableName(path) +
                      " exists and is not a baseline of icaddlint; remove it or choose another name");
  }

  bool usageError(const std::string& message) {
    err_.print("icaddlint: %s; nothing was written.\n", message.c_str());
    return false;
  }

  const Request& request_;
  Request fileRequest_;  // the request less its sources, for each file
  System& system_;
  OutputStream& err_;
  Clock::time_point started_;
  std::vector<Item> items_;
  bool headers_ = false;  // text reports under a line naming their file
  RuleFiles rules_;
  BatchFile shared_;
  std::unique_ptr<OutputFile> reportFile_;
  OutputStream* report_ = nullptr;
  StringOutputStream discarded_{false};
  ReportDocument document_;
  std::vector<std::optional<HtmlFileTexts>> htmlTexts_;  // per file of document_
  // Kept from work to finish, dropped once finished; made by the workers,
  // as they are large.
  std::vector<std::unique_ptr<FileOutcome>> outcomes_;
  // Set when the sources are compared with the report as they are taken up.
  std::optional<System::FileIdentity> reportIdentity_;
  std::atomic<bool> stopped_{false};  // the run was refused midway: write nothing more
  bool reportDosLineEnds_ = false;    // the report's, for what the workers render
  bool colour_ = false;               // gnu lines in colour
  ConfigurationFinder* configurations_;
  IgnoredFiles* ignores_;
  // The fingerprints of the accepted findings, by file name; and those of
  // this run, for --write-baseline.
  std::unordered_map<std::string, std::unordered_set<uint64_t>> baseline_;
  std::atomic<int64_t> matched_{0};
  std::vector<std::pair<std::string, uint64_t>> recorded_;
  // The configurations of the files, each distinct one once.
  std::vector<std::unique_ptr<Configuration>> configurationsInForce_;
  // The rule files of each folder a configuration names.
  std::map<std::string, std::pair<const global::RuleSet*, const global::RuleSet*>> ruleFolders_;
  bool newOutputFolder_ = false;  // --output-dir names a folder this run made
  std::mutex foldersLock_;
  std::set<std::string> foldersMade_;
  std::vector<std::unique_ptr<StringOutputStream>> texts_;
  std::vector<int64_t> sizes_;

  bool progress_ = false;
  Clock::time_point lastProgress_;
  bool progressShown_ = false;
  std::size_t done_ = 0;
  int64_t bytesDone_ = 0;
  std::size_t checked_ = 0, withErrors_ = 0, repaired_ = 0, notDone_ = 0;
  int64_t errors_ = 0, warnings_ = 0;
  int status_ = kExitClean;
};

// FNV-1a, 64 bits: every job of a run computes the same shard for a name
// without talking to the others.
uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The names of a list file: one a line (a CR before the line feed is not
// part of the name), or NUL-separated; empty entries are none.
bool Batch::readList(std::vector<std::string>& names) {
  const std::string& path = *request_.filesFrom;
  std::unique_ptr<InputSource> input = system_.openInput(path);
  if (input == nullptr) {
    std::string why = system_.lastFailure();
    return usageError("cannot read the list of files " +
                      (path == "/dev/stdin" ? std::string("on standard input") : printableName(path)) +
                      (why.empty() ? "" : ": " + why));
  }
  std::string text = readRest(*input);
  char separator = request_.nulSeparated ? '\0' : '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (!request_.nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name == "-" ? "/dev/stdin" : std::move(name));
    start = end + 1;
  }
  return true;
}

bool Batch::listItems() {
  std::vector<std::string> links;
  std::vector<std::string> sources = request_.sources;
  if (request_.filesFrom && !readList(sources)) return false;
  if (sources.empty())
    return usageError("the list of files " + printableName(*request_.filesFrom) + " names no file");
  for (const std::string& source : sources) {
    if (source == "/dev/stdin") {
      items_.push_back({source, "-", std::nullopt, std::string()});
    } else if (system_.fileKind(source) == System::FileKind::kDirectory) {
      if (!request_.recursive)
        return usageError(printableName(source) + " is a folder; give -r to check the files in it");
      headers_ = true;
      std::string real = system_.realPath(source);
      for (std::string_view tree : {"/proc", "/sys", "/dev"})
        if (real.compare(0, tree.size(), tree) == 0 &&
            (real.size() == tree.size() || real[tree.size()] == '/'))
          return usageError(printableName(source) + " lies under " + std::string(tree) +
                            ", which holds no text to check; name the files instead");
      Walk run{request_.extensions, system_, items_, links, std::nullopt, configurations_, ignores_};
      if (request_.outputDirectory) run.outputFolder = system_.fileIdentity(*request_.outputDirectory);
      walk(source, run);
    } else {
      items_.push_back({source, source, std::nullopt, std::string()});
    }
  }
  headers_ = headers_ || items_.size() > 1 || request_.filesFrom.has_value();
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i].index = static_cast<int64_t>(i);
  if (request_.shardCount > 0) {
    std::vector<Item> mine;
    for (Item& item : items_)
      if (fnv1a64(item.name) % request_.shardCount + 1 == request_.shardIndex)
        mine.push_back(std::move(item));
    items_ = std::move(mine);
  }
  if (!links.empty()) {
    std::string named;
    for (std::size_t i = 0; i < links.size() && i < 5; ++i)
      named += (i == 0 ? "" : ", ") + printableName(links[i]);
    if (links.size() > 5) named += ", ...";
    err_.print(
        "icaddlint: passed over %zu %s in the folders walked (%s): a walk does not follow links; name a "
        "link on the command line to check the file it leads to\n",
        links.size(), links.size() == 1 ? "link" : "links", named.c_str());
  }
  return true;
}

bool Batch::placeTargets() {
  if (!request_.options.fixMode || request_.diff) return true;
  if (request_.target) {
    for (Item& item : items_) item.target = *request_.target;
    return true;
  }
  if (request_.inPlace) {
    for (Item& item : items_) item.target = item.path;
    return true;
  }
  const std::string& folder = *request_.outputDirectory;
  std::string reason;
  // A folder this run makes holds no file yet: no copy can land on another.
  newOutputFolder_ = system_.fileKind(folder) == System::FileKind::kMissing;
  if (!makeFolders(folder, system_, reason))
    return usageError("cannot make the output folder " + printableName(folder) + ": " + reason);
  for (Item& item : items_) item.target = joinPath(folder, relativePlace(item.path));
  // An export takes the format's extension in place of the source's.
  if (!request_.exports.empty())
    for (Item& item : items_) {
      std::size_t slash = item.target->rfind('/');
      std::size_t dot = item.target->rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        item.target->resize(dot);
    }
  return true;
}

// No file of the run may be written over another one of it: the report
// over a source or a target, a target over a source, two targets in one
// place. A clash of the report ends the run before anything is written; a
// clash of a target, that file only.
bool Batch::refuseClashes() {
  std::optional<System::FileIdentity> reportFile;
  if (request_.report) reportFile = system_.fileIdentity(*request_.report);
  std::optional<System::FileIdentity> standardOutput;
  if (!request_.report) standardOutput = system_.standardOutputIdentity();
  bool fix = request_.options.fixMode;
  if (!fix && !reportFile && !standardOutput) return true;
  // A report written where it lies (a descriptor such as /dev/stdin, a file
  // under /dev) is compared with every source before anything is written,
  // as standard output is; one written to a scratch file first can be
  // compared as each source is taken up, since it replaces nothing before
  // the run ends.
  bool inPlaceReport = reportFile && reportFile_ != nullptr && !reportFile_->replaces();
  if (!fix && !standardOutput && !inPlaceReport) {
    // A check run writes nothing but its report before it ends, so each
    // source is compared with the report as it is taken up.
    reportIdentity_ = reportFile;
    return true;
  }
  bool copies = fix && !request_.diff;
  bool targetsLookedUp = copies && !request_.target && !request_.inPlace && !newOutputFolder_;
  bool backups = copies && request_.inPlace && request_.backupSuffix;
  Identities identities = sourceIdentities(targetsLookedUp || backups, reportFile, standardOutput);
  RunFiles run;
  run.fixedOnce = fix;
  if (request_.report) {
    run.report = FileKey{reportFile, {}, false};
    if (!reportFile) run.report->createdAs = system_.createdName(*request_.report);
  }
  run.files.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    FileKey& source = run.files[i].source;
    source.identity = identities[i];
    source.standardOutput = standardOutput && identities[i] && sameIdentity(*identities[i], *standardOutput);
  }
  if (copies) addCopies(run, standardOutput);
  for (const Clash& clash : findClashes(run))
    if (endsTheRun(clash.kind)) return usageError(clashText(clash));
  for (const Clash& clash : findClashes(run)) {
    Item& item = items_[clash.file];
    if (item.failure.empty()) item.failure = clashText(clash);
  }
  return true;
}

// The sources are looked up where the names a folder gave could be one
// file: two files of distinct inode numbers are distinct files, and one
// whose number neither the report nor standard output has is neither of
// them. That spares a lookup of each of thousands of files, unless the
// copies are to be compared with the sources as well (everyOne).
Batch::Identities Batch::sourceIdentities(bool everyOne,
                                          const std::optional<System::FileIdentity>& reportFile,
                                          const std::optional<System::FileIdentity>& standardOutput) {
  auto pathOf = [this](std::size_t i) -> const std::string& { return items_[i].path; };
  if (everyOne) return identitiesOf(pathOf);
  // Those a folder did not number first (named on the command line, links).
  std::vector<bool> unnumbered(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) unnumbered[i] = items_[i].inode == 0;
  Identities identities = identitiesOf(pathOf, unnumbered);
  std::unordered_map<uint64_t, std::size_t> numbers;
  numbers.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].inode != 0) ++numbers[items_[i].inode];
    else if (identities[i]) ++numbers[identities[i]->inode];
  }
  std::vector<bool> lookUp(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    uint64_t inode = items_[i].inode;
    lookUp[i] = inode != 0 && (numbers[inode] > 1 || (reportFile && reportFile->inode == inode) ||
                               (standardOutput && standardOutput->inode == inode));
  }
  Identities more = identitiesOf(pathOf, lookUp);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (lookUp[i]) identities[i] = more[i];
  return identities;
}

// Where each file's copy goes, or its backup in place: the one target -o
// names is looked up as the classic form looks up its own, the copies in
// an output folder by their identities where they exist already, else by
// their names.
void Batch::addCopies(RunFiles& run, const std::optional<System::FileIdentity>& standardOutput) {
  if (request_.inPlace) {
    if (!request_.backupSuffix) return;
    const std::string& suffix = *request_.backupSuffix;
    Identities kept = identitiesOf([this, &suffix](std::size_t i) { return items_[i].path + suffix; });
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (kept[i]) run.files[i].backup = FileKey{kept[i], {}, false};
    return;
  }
  if (request_.target) {
    for (std::size_t i = 0; i < items_.size(); ++i) run.files[i].target = fileKey(*items_[i].target, system_);
    return;
  }
  Identities identities(items_.size());
  if (!newOutputFolder_)
    identities = identitiesOf([this](std::size_t i) -> const std::string& { return *items_[i].target; });
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::optional<System::FileIdentity>& identity = identities[i];
    FileKey& target = run.files[i].target.emplace();
    target.identity = identity;
    if (!identity) target.createdAs = *items_[i].target;
    target.standardOutput = standardOutput && identity && sameIdentity(*identity, *standardOutput);
  }
}

// The modern form's words for a clash, naming the files.
std::string Batch::clashText(const Clash& clash) const {
  const Item& item = items_[clash.file];
  const std::string& other = items_[clash.other].name;
  const std::string target = item.target.value_or(std::string());
  const std::string backup = item.path + request_.backupSuffix.value_or(std::string());
  switch (clash.kind) {
    case ClashKind::kTargetIsSource:
      if (request_.target) return classicClashText(clash.kind);
      return "its repaired copy " + printableName(target) + " would replace the source " +
             printableName(other);
    case ClashKind::kReportIsSource:
      return "the reporting file " + printableName(*request_.report) + " is the source " +
             printableName(item.name);
    case ClashKind::kStandardOutputIsSource:
      return "the standard output, where the report goes, is the source " + printableName(item.name);
    case ClashKind::kReportIsTarget:
    case ClashKind::kStandardOutputIsTarget:
      if (request_.target) return classicClashText(clash.kind);
      return "the report would go to " + printableName(target) + ", the repaired copy of " +
             printableName(item.name);
    case ClashKind::kSourceAgain:
      return "is the file " + printableName(other) + " again; it is fixed once";
    case ClashKind::kBackupIsReport:
      return "the backup " + printableName(backup) + " of " + printableName(item.name) +
             " is the reporting file";
    case ClashKind::kBackupIsSource:
      return "its backup " + printableName(backup) + " would replace the source " + printableName(other) +
             "; choose another --backup suffix";
    case ClashKind::kTargetAgain:
      return std::string(request_.exports.empty() ? "its repaired copy" : "its export") +
             " would go where that of " + printableName(other) + " goes";
    case ClashKind::kTargetIsOtherSource:
      return "its repaired copy " + printableName(target) + " would replace the source " +
             printableName(other);
  }
  return {};
}

// Each file's configuration, found before anything is written: a faulty
// configuration file ends the run with its place. Files that share one set
// of settings share one copy of it.
bool Batch::findConfigurations() {
  if (configurations_ == nullptr) return true;
  for (Item& item : items_) {
    if (item.path == "/dev/stdin" || !item.failure.empty()) continue;
    auto found = std::make_unique<Configuration>();
    std::string error;
    // The message names the configuration file and quotes its keys.
    if (!configurations_->forSource(item.path, *found, error)) return usageError(printableName(error));
    if (found->file.empty()) continue;
    for (const std::unique_ptr<Configuration>& known : configurationsInForce_) {
      if (known->file == found->file && known->origins == found->origins) {
        item.configuration = known.get();
        break;
      }
    }
    if (item.configuration == nullptr) {
      configurationsInForce_.push_back(std::move(found));
      item.configuration = configurationsInForce_.back().get();
    }
  }
  return true;
}

// The rule files each file needs, read before anything is written: those
// of --rules, else of the folder its configuration names, else the
// installed ones.
bool Batch::loadRuleFiles() {
  const RunOptions& options = request_.options;
  std::map<std::string, bool> improveWanted;  // by folder, "" for the command line's
  improveWanted[""] = options.settings.globalReplace;
  for (const std::unique_ptr<Configuration>& configuration : configurationsInForce_) {
    std::string folder =
        request_.rulesFolder || !configuration->rules ? std::string() : *configuration->rules;
    improveWanted[folder] = improveWanted[folder] || options.settings.globalReplace ||
                            configuration->globalReplace.value_or(false);
  }
  for (const auto& [folder, improve] : improveWanted) {
    Request lookup = request_;
    if (!folder.empty()) lookup.rulesFolder = folder;
    std::pair<const global::RuleSet*, const global::RuleSet*> sets{nullptr, nullptr};
    if (improve && (sets.first = rules_.load("improve.rul", lookup, system_, err_)) == nullptr) return false;
    if (options.fixMode && (sets.second = rules_.load("cleancr.rul", lookup, system_, err_)) == nullptr)
      return false;
    ruleFolders_[folder] = sets;
  }
  shared_.improveRules = ruleFolders_[""].first;
  shared_.cleanUpRules = ruleFolders_[""].second;
  return true;
}

bool Batch::readBaseline() {
  if (!request_.baseline) return true;
  const std::string& path = *request_.baseline;
  std::unique_ptr<InputSource> input = system_.openInput(path);
  if (input == nullptr) {
    std::string why = system_.lastFailure();
    return usageError("cannot read the baseline " + printableName(path) + (why.empty() ? "" : ": " + why));
  }
  std::string text = readRest(*input);
  if (text.compare(0, kBaselineHeader.size(), kBaselineHeader) != 0)
    return usageError(printableName(path) +
                      " is not a baseline of icaddlint (write one with --write-baseline)");
  std::size_t start = text.find('\n');
  for (std::size_t number = 2; start != std::string::npos && start + 1 < text.size(); ++number) {
    std::size_t end = text.find('\n', start + 1);
    std::string_view line(text.data() + start + 1,
                          (end == std::string::npos ? text.size() : end) - start - 1);
    start = end;
    if (line.empty()) continue;
    std::size_t tab = line.find('\t');
    std::string_view digits = line.substr(0, tab);
    if (tab != 16 || digits.find_first_not_of("0123456789abcdef") != std::string_view::npos)
      return usageError(printableName(path) + " line " + std::to_string(number) +
                        " is not a fingerprint and a file name");
    baseline_[std::string(line.substr(tab + 1))].insert(std::stoull(std::string(digits), nullptr, 16));
  }
  return true;
}

// Findings the baseline lists leave the report and its counts; in SARIF
// they stay, marked unchanged. A finding with several places is matched
// place by place.
void Batch::matchBaseline(FileOutcome& outcome, const std::string& name, std::optional<int64_t> maxWarnings) {
  auto listed = baseline_.find(name);
  if (listed == baseline_.end()) return;
  const std::unordered_set<uint64_t>& accepted = listed->second;
  FileReport& report = outcome.report;
  bool keep = request_.format == ReportFormat::kSarif;
  std::vector<Finding> kept;
  int64_t matched = 0;
  auto countOf = [&report](Severity severity) -> int64_t& {
    return severity == Severity::kError     ? report.errors
           : severity == Severity::kWarning ? report.warnings
                                            : report.notes;
  };
  for (Finding& finding : report.findings) {
    bool whole;
    if (finding.occurrences.empty()) {
      whole = accepted.count(finding.place.fingerprint) != 0;
      finding.place.inBaseline = whole;
      matched += whole ? 1 : 0;
    } else {
      std::vector<Place> places;
      for (Place& place : finding.occurrences) {
        place.inBaseline = accepted.count(place.fingerprint) != 0;
        matched += place.inBaseline ? 1 : 0;
        if (!place.inBaseline || keep) places.push_back(place);
      }
      whole = std::all_of(finding.occurrences.begin(), finding.occurrences.end(),
                          [](const Place& place) { return place.inBaseline; });
      finding.occurrences = std::move(places);
    }
    if (whole) --countOf(finding.severity());
    if (!whole || keep) kept.push_back(std::move(finding));
  }
  report.findings = std::move(kept);
  matched_ += matched;
  if (outcome.failure.empty() && !request_.options.fixMode && outcome.status != kExitTrouble)
    outcome.status = checkStatus(report, maxWarnings);
}

void recordFingerprints(FileOutcome& outcome) {
  for (const Finding& finding : outcome.report.findings) {
    if (finding.occurrences.empty()) outcome.fingerprints.push_back(finding.place.fingerprint);
    for (const Place& place : finding.occurrences) outcome.fingerprints.push_back(place.fingerprint);
  }
}

bool Batch::writeBaseline() {
  const std::string& path = *request_.writeBaseline;
  std::unique_ptr<OutputFile> file = system_.openOutputFile(path);
  if (file == nullptr) {
    std::string why = system_.lastFailure();
    err_.print("icaddlint: cannot write the baseline %s%s%s\n", printableName(path).c_str(),
               why.empty() ? "" : ": ", why.c_str());
    return false;
  }
  OutputStream& out = file->stream();
  out.setDosLineEnds(false);
  out.write(std::string(kBaselineHeader) + "\n");
  std::sort(recorded_.begin(), recorded_.end());
  for (const auto& [name, fingerprint] : recorded_)
    out.write(fingerprintText(fingerprint) + "\t" + name + "\n");
  std::string reason;
  if (!out.close() || !file->commit(reason)) {
    err_.print("icaddlint: cannot write the baseline %s: %s\n", printableName(path).c_str(),
               reason.empty() ? out.failure().c_str() : reason.c_str());
    return false;
  }
  if (!request_.quiet)
    err_.print("icaddlint: the baseline %s records %zu findings\n", printableName(path).c_str(),
               recorded_.size());
  return true;
}

// A configuration's settings beneath the command line's: what the command
// line gives wins, what it leaves as it is the configuration sets.
void Batch::applyConfiguration(const Configuration& configuration, Request& one, BatchFile& file) const {
  RunOptions& options = one.options;
  if (configuration.encoding && options.guessesEncoding()) {
    std::string ignored;
    setEncodingByName(*configuration.encoding, options, ignored);
    settleEncoding(options);
    options.detectEncoding = options.guessesEncoding();
  }
  options.settings.insertParagraphs =
      options.settings.insertParagraphs || configuration.paragraphs.value_or(false);
  options.settings.keepAttributes =
      options.settings.keepAttributes || configuration.keepAttributes.value_or(false);
  options.settings.softReturns = options.settings.softReturns || configuration.softReturns.value_or(false);
  options.settings.globalReplace =
      options.settings.globalReplace || configuration.globalReplace.value_or(false);
  if (!one.maxWarnings) one.maxWarnings = configuration.maxWarnings;
  if (configuration.lineEnds && !request_.lineEndsGiven)
    one.lineEnds = *configuration.lineEnds == "crlf" ? LineEnds::kCrLf : LineEnds::kKeep;
  for (const std::string& id : configuration.disable) {
    Rule rule;
    if (ruleById(id, rule)) file.disabled[static_cast<std::size_t>(rule)] = true;
  }
  for (std::size_t rule = 0; rule < configuration.severity.size(); ++rule)
    if (configuration.severity[rule] == RuleLevel::kOff) file.disabled[rule] = true;
  if (!request_.rulesFolder && configuration.rules) {
    auto sets = ruleFolders_.find(*configuration.rules);
    if (sets != ruleFolders_.end()) {
      file.improveRules = sets->second.first;
      file.cleanUpRules = sets->second.second;
    }
  }
}

// The severities a configuration gives, and the counts and status that
// follow from them.
void applySeverities(const Configuration& configuration, bool fixRun, std::optional<int64_t> maxWarnings,
                     FileOutcome& outcome) {
  FileReport& report = outcome.report;
  bool any = false;
  for (RuleLevel level : configuration.severity)
    any = any || (level != RuleLevel::kRuleDefault && level != RuleLevel::kOff);
  if (!any) return;
  auto countOf = [&report](Severity severity) -> int64_t& {
    return severity == Severity::kError     ? report.errors
           : severity == Severity::kWarning ? report.warnings
                                            : report.notes;
  };
  for (Finding& finding : report.findings) {
    RuleLevel level = configuration.severity[static_cast<std::size_t>(finding.rule)];
    if (level == RuleLevel::kRuleDefault || level == RuleLevel::kOff) continue;
    --countOf(finding.severity());
    finding.level = static_cast<int8_t>(level);
    ++countOf(finding.severity());
  }
  if (outcome.failure.empty() && !fixRun && outcome.status != kExitTrouble)
    outcome.status = checkStatus(report, maxWarnings);
}

// Memory that runs out for one file fails that file alone; the file is
// named, and the run goes on with the others, which may need less.
void Batch::work(std::size_t index) {
  try {
    workOn(index);
  } catch (const std::bad_alloc&) {
    if (outcomes_[index] == nullptr) return;  // finish tells
    FileOutcome& outcome = *outcomes_[index];
    outcome.status = kExitTrouble;
    outcome.clash = false;
    outcome.failure = "out of memory";  // short enough to need no memory of its own
  }
}

void Batch::workOn(std::size_t index) {
  const Item& item = items_[index];
  outcomes_[index] = std::make_unique<FileOutcome>();
  FileOutcome& outcome = *outcomes_[index];
  if (stopped_.load(std::memory_order_relaxed)) return;
  if (!item.failure.empty()) {
    outcome.status = kExitTrouble;
    outcome.failure = item.failure;
    return;
  }
  // A small file is read here, once: which file it is comes with it.
  std::optional<System::SmallFile> small = system_.readSmallFile(item.path, kSmallFileLimit);
  if (reportIdentity_) {
    RunFiles run;
    run.report = FileKey{reportIdentity_, {}, false};
    run.files.resize(1);
    run.files[0].source.identity = small ? small->identity : system_.fileIdentity(item.path);
    std::vector<Clash> clashes = findClashes(run);
    if (!clashes.empty()) {
      outcome.status = kExitTrouble;
      outcome.failure = clashText({clashes.front().kind, index, index});
      outcome.clash = true;
      return;
    }
  }
  if (progress_) {
    std::optional<System::FileIdentity> identity = small ? small->identity : system_.fileIdentity(item.path);
    sizes_[index] = identity ? identity->size : 0;
  }
  Request one = fileRequest_;
  one.sources = {item.path};
  one.target = item.target;
  one.report.reset();
  BatchFile file = shared_;
  file.name = item.name;
  if (item.configuration != nullptr) applyConfiguration(*item.configuration, one, file);
  file.newTarget = newOutputFolder_;
  if (small) file.wholeSource = &small->bytes;
  if (request_.format == ReportFormat::kText) {
    texts_[index] = std::make_unique<StringOutputStream>(true);
    file.textReport = texts_[index].get();
  }
  if (request_.outputDirectory && item.target) {
    std::size_t slash = item.target->rfind('/');
    std::string reason;
    if (slash != std::string::npos && slash > 0 && !makeFoldersOnce(item.target->substr(0, slash), reason)) {
      outcome.status = kExitTrouble;
      outcome.failure = "cannot make the folder for " + printableName(*item.target) + ": " + reason;
      return;
    }
  }
  outcome = runFile(one, file, system_);
  if (item.configuration != nullptr)
    applySeverities(*item.configuration, request_.options.fixMode, one.maxWarnings, outcome);
  if (!baseline_.empty()) matchBaseline(outcome, item.name, one.maxWarnings);
  if (request_.writeBaseline) recordFingerprints(outcome);
  // The lines for tools are made here, on the worker's thread: the thread
  // that writes the report in order must not be the one all others wait for.
  if (request_.format == ReportFormat::kGnu && outcome.failure.empty()) {
    StringOutputStream lines(reportDosLineEnds_);
    ReportDocument document;
    document.toolVersion = kVersion;
    document.colour = colour_;
    document.columnUnit = request_.columnUnit;
    document.files.push_back(std::move(outcome.report));
    renderDocument(ReportFormat::kGnu, document, lines);
    FileReport& counts = outcome.report;
    counts.errors = document.files.front().errors;
    counts.warnings = document.files.front().warnings;
    outcome.rendered = lines.contents();
  }
}

void Batch::writeFailure(const std::string& name, const std::string& failure) {
  if (progressShown_) err_.write("\r\033[K");
  progressShown_ = false;
  std::string shown = name == "-" ? std::string("standard input") : printableName(name);
  err_.print("icaddlint: %s: %s\n", shown.c_str(), failure.c_str());
  err_.flush();
}

void Batch::finish(std::size_t index) {
  const Item& item = items_[index];
  if (stopped_.load(std::memory_order_relaxed)) return;
  if (outcomes_[index] == nullptr) {  // no memory even for the outcome
    status_ = kExitTrouble;
    ++notDone_;
    ++done_;
    writeFailure(item.name, "out of memory");
    return;
  }
  FileOutcome& outcome = *outcomes_[index];
  if (outcome.clash) {
    stopped_.store(true);
    usageError(outcome.failure);
    return;
  }
  FileReport& file = outcome.report;
  bool failed = !outcome.failure.empty();
  status_ = std::max(status_, outcome.status);
  for (const std::string& text : outcome.notes) writeFailure(item.name, text);
  if (!outcome.diff.empty()) {
    OutputStream& out = system_.standardOutput();
    out.setDosLineEnds(false);
    out.writeWithoutLineFeeds(outcome.diff);
    if (!out.flush() && out.status() != OutputStream::Status::kPipeClosed) {
      err_.print("icaddlint: cannot write the diff: %s\n", out.failure().c_str());
      status_ = kExitTrouble;
    }
  }
  if (failed) {
    ++notDone_;
    writeFailure(item.name, outcome.failure);
  } else {
    ++checked_;
    for (uint64_t fingerprint : outcome.fingerprints) recorded_.emplace_back(item.name, fingerprint);
    if (file.errors > 0) ++withErrors_;
    errors_ += file.errors;
    warnings_ += file.warnings;
    if (outcome.repaired) ++repaired_;
  }
  switch (request_.format) {
    case ReportFormat::kText:
      if (!failed && !(request_.quiet && file.errors == 0 && file.warnings == 0)) {
        if (headers_) {
          std::string shown = item.name == "-" ? std::string("standard input") : printableName(item.name);
          report_->write("==> " + shown + " <==\n");
        }
        report_->writeWithoutLineFeeds(texts_[index]->contents());
      }
      texts_[index].reset();
      break;
    case ReportFormat::kGnu:
      if (!failed) report_->writeWithoutLineFeeds(outcome.rendered);
      break;
    case ReportFormat::kJson:
    case ReportFormat::kSarif:
    case ReportFormat::kHtml:
      if (failed) {
        file = FileReport();
        file.failure = outcome.failure;
      }
      file.name = item.name;
      file.index = item.index;
      file.fixRun = request_.options.fixMode;
      document_.files.push_back(std::move(file));
      if (request_.format == ReportFormat::kHtml) htmlTexts_.push_back(std::move(outcome.html));
      break;
  }
  outcomes_[index].reset();
  ++done_;
  if (progress_) {
    bytesDone_ += sizes_[index];
    showProgress(false);
  }
}

// At most ten times a second, on a terminal only.
void Batch::showProgress(bool last) {
  Clock::time_point now = Clock::now();
  if (last) {
    if (progressShown_) err_.write("\r\033[K");
    progressShown_ = false;
    err_.flush();
    return;
  }
  if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(100)) return;
  lastProgress_ = now;
  double seconds = std::chrono::duration<double>(now - started_).count();
  double megabytes = static_cast<double>(bytesDone_) / 1e6;
  err_.print("\r\033[Kicaddlint: %zu of %zu files, %.1f MB/s", done_, items_.size(),
             seconds > 0 ? megabytes / seconds : 0.0);
  err_.flush();
  progressShown_ = true;
}

void Batch::writeSummary() {
  double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  std::string summary = "icaddlint: " + std::to_string(items_.size()) +
                        (items_.size() == 1 ? " file: " : " files: ") + std::to_string(checked_) +
                        " checked, " + std::to_string(withErrors_) + " with errors, " +
                        std::to_string(errors_) + (errors_ == 1 ? " error, " : " errors, ") +
                        std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings");
  if (request_.options.fixMode) summary += ", " + std::to_string(repaired_) + " repaired";
  summary += ", " + std::to_string(notDone_) + " could not be done";
  char time[32];
  std::snprintf(time, sizeof time, "; %.2f s\n", seconds);
  err_.write(summary + time);
}

int Batch::run() {
  if (!listItems()) return kExitTrouble;
  // A shard may well hold none of a short list: that job has done its part.
  if (items_.empty() && request_.shardCount == 0) {
    err_.print("icaddlint: the folders given hold no file ending in .%s; nothing was checked.\n",
               request_.extensions.front().c_str());
    return kExitTrouble;
  }
  if (!placeTargets()) return kExitTrouble;
  // A report that exists is looked at before it is opened; opened, it is
  // not emptied before the run writes to it or commits it.
  if (request_.report && !mayHoldReport(*request_.report, system_)) {
    err_.print(
        "icaddlint: %s exists and is not a report of icaddlint; remove it or choose another name for "
        "the report. Nothing was written.\n",
        printableName(*request_.report).c_str());
    return kExitTrouble;
  }
  if (request_.report) {
    reportFile_ = system_.openOutputFile(*request_.report);
    if (reportFile_ == nullptr) {
      std::string why = system_.lastFailure();
      err_.print("icaddlint: cannot open the reporting file %s%s%s; nothing was written.\n",
                 printableName(*request_.report).c_str(), why.empty() ? "" : ": ", why.c_str());
      return kExitTrouble;
    }
  }
  if (!refuseClashes()) return kExitTrouble;
  if (!findConfigurations() || !loadRuleFiles() || !readBaseline()) return kExitTrouble;
  if (request_.writeBaseline && !mayHoldBaseline(*request_.writeBaseline)) return kExitTrouble;
  for (const std::string& id : request_.disabledRules) {
    Rule rule;
    if (ruleById(id, rule)) shared_.disabled[static_cast<std::size_t>(rule)] = true;
  }
  shared_.backupSuffix = request_.backupSuffix;
  if (reportFile_ != nullptr) {
    report_ = &reportFile_->stream();
  } else if (request_.diff) {
    report_ = &discarded_;  // standard output has the diff
  } else {
    report_ = &system_.standardOutput();
  }
  document_.toolVersion = kVersion;
  document_.withBaseline = request_.baseline.has_value();
  document_.baseDirectory = system_.realPath(".");
  document_.columnUnit = request_.columnUnit;
  reportDosLineEnds_ = report_->dosLineEnds();
  colour_ = wantsColour();
  fileRequest_ = request_;
  fileRequest_.sources.clear();
  outcomes_.resize(items_.size());
  texts_.resize(items_.size());
  sizes_.assign(items_.size(), 0);
  bool many = headers_;
  progress_ = many && !request_.quiet && !request_.noProgress && system_.standardErrorIsTerminal();
  system_.runInOrder(
      items_.size(), jobs(), [this](std::size_t index) { work(index); },
      [this](std::size_t index) { finish(index); });
  if (stopped_.load()) return kExitTrouble;
  if (progress_) showProgress(true);
  if (request_.format == ReportFormat::kHtml) {
    std::vector<HtmlTexts> views = htmlViews();
    renderDocument(request_.format, document_, *report_, &views);
  } else if (request_.format == ReportFormat::kJson || request_.format == ReportFormat::kSarif) {
    renderDocument(request_.format, document_, *report_);
  }

  // A run that could do none of its files has no report to give: an old
  // report stays as it was, and none is made.
  if (reportFile_ != nullptr && checked_ == 0 && status_ == kExitTrouble) {
    if (many && !request_.quiet) writeSummary();
    return status_;
  }
  bool written = report_->close() || report_->status() == OutputStream::Status::kPipeClosed;
  std::string reason = report_->failure();
  if (written && reportFile_ != nullptr && !reportFile_->commit(reason)) written = false;
  if (!written) {
    if (request_.report)
      err_.print("icaddlint: cannot write the report to %s: %s\n", printableName(*request_.report).c_str(),
                 reason.c_str());
    else err_.print("icaddlint: cannot write the report: %s\n", reason.c_str());
    status_ = kExitTrouble;
  }
  if (request_.writeBaseline && !writeBaseline()) status_ = kExitTrouble;
  if (request_.baseline && !request_.quiet)
    err_.print("icaddlint: %lld findings matched the baseline %s and are not reported\n",
               static_cast<long long>(matched_.load()), printableName(*request_.baseline).c_str());
  if (many && !request_.quiet) writeSummary();
  if (request_.exitZero && status_ == kExitErrorsFound) status_ = kExitClean;
  return status_;
}

}  // namespace

int runBatch(const Request& request, System& system, ConfigurationFinder* configurations,
             IgnoredFiles* ignores) {
  Batch batch(request, system, configurations, ignores);
  return batch.run();
}

}  // namespace icaddlint
