/*
 * Finds the names of a run that lead to one file. Each name becomes a FileKey through fileKey,
 * which asks the System, and the keys are gathered in a RunFiles for findClashes. That makes one
 * pass to index the sources by identity and a second to test each file against itself, the report
 * and the other files. endsTheRun then tells which kinds stop the whole run, and classicClashText
 * words them for the classic form.
 */
#include "driver/clashes.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace icaddlint {

bool oneFile(const FileKey& a, const FileKey& b) {
  if (a.identity && b.identity)
    return a.identity->device == b.identity->device && a.identity->inode == b.identity->inode;
  // One file exists and the other does not, so they cannot be one now, whatever createdAs holds.
  if (a.identity || b.identity) return false;
  return !a.createdAs.empty() && a.createdAs == b.createdAs;
}

FileKey fileKey(const std::string& path, System& system) {
  FileKey key;
  key.identity = system.fileIdentity(path);
  // Asked only without an identity, so a key compares by one or the other.
  if (!key.identity) key.createdAs = system.createdName(path);
  key.standardOutput = system.isStandardOutput(path);
  return key;
}

bool endsTheRun(ClashKind kind) {
  switch (kind) {
    case ClashKind::kReportIsSource:
    case ClashKind::kReportIsTarget:
    case ClashKind::kStandardOutputIsSource:
    case ClashKind::kStandardOutputIsTarget:
    case ClashKind::kBackupIsReport:
      return true;
    case ClashKind::kTargetIsSource:
    case ClashKind::kSourceAgain:
    case ClashKind::kBackupIsSource:
    case ClashKind::kTargetAgain:
    case ClashKind::kTargetIsOtherSource:
      return false;
  }
  return false;
}

namespace {

using IdentityKey = std::pair<uint64_t, uint64_t>;

// Where a file lies, as a key of a map: by its identity where it exists,
// else by the name it would be created under.
std::optional<std::pair<IdentityKey, std::string>> mapKey(const FileKey& key) {
  // The empty name marks a key by identity and a non-empty name one by createdAs, so the two kinds
  // never meet in a map, even for a device and inode of 0.
  if (key.identity)
    return std::make_pair(IdentityKey{key.identity->device, key.identity->inode}, std::string());
  if (key.createdAs.empty()) return std::nullopt;
  return std::make_pair(IdentityKey{0, 0}, key.createdAs);
}

}  // namespace

std::vector<Clash> findClashes(const RunFiles& run) {
  std::vector<Clash> clashes;
  // The first file of each source: a backup or a copy may go over any of them.
  std::map<std::pair<IdentityKey, std::string>, std::size_t> sources;
  // emplace keeps the first index, so a source named at 0 and again at 3 stays mapped to 0.
  for (std::size_t i = 0; i < run.files.size(); ++i)
    if (const FileKey& source = run.files[i].source; source.identity) sources.emplace(*mapKey(source), i);
  // Filled as the loop below goes on: when files 0 and 2 both write out.txt, file 2 gets the
  // clash, with other 0.
  std::map<std::pair<IdentityKey, std::string>, std::size_t> targets;
  const std::optional<FileKey>& report = run.report;
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    const RunFiles::File& file = run.files[i];
    const FileKey& source = file.source;
    const std::optional<FileKey>& target = file.target;
    auto clash = [&clashes, i](ClashKind kind, std::size_t other) { clashes.push_back({kind, i, other}); };
    if (target && oneFile(*target, source)) clash(ClashKind::kTargetIsSource, i);
    if (report && oneFile(*report, source)) clash(ClashKind::kReportIsSource, i);
    if (target && report && oneFile(*report, *target)) clash(ClashKind::kReportIsTarget, i);
    if (!report && source.standardOutput) clash(ClashKind::kStandardOutputIsSource, i);
    if (target && !report && target->standardOutput) clash(ClashKind::kStandardOutputIsTarget, i);
    if (run.fixedOnce && source.identity) {
      // find always succeeds, since the first pass entered every source that has an identity.
      std::size_t first = sources.find(*mapKey(source))->second;
      if (first != i) clash(ClashKind::kSourceAgain, first);
    }
    if (file.backup) {
      if (report && oneFile(*report, *file.backup)) clash(ClashKind::kBackupIsReport, i);
      std::optional<std::pair<IdentityKey, std::string>> at = mapKey(*file.backup);
      // sources holds identities only, so a backup not yet there is not looked up. The file's own
      // source counts as well, as i is not excluded.
      auto over = at && file.backup->identity ? sources.find(*at) : sources.end();
      if (over != sources.end()) clash(ClashKind::kBackupIsSource, over->second);
    }
    if (target) {
      if (std::optional<std::pair<IdentityKey, std::string>> at = mapKey(*target)) {
        auto [first, fresh] = targets.emplace(*at, i);
        if (!fresh) clash(ClashKind::kTargetAgain, first->second);
      }
      auto over = target->identity ? sources.find(*mapKey(*target)) : sources.end();
      // The file's own source is left out here, as kTargetIsSource has named it above.
      if (over != sources.end() && over->second != i) clash(ClashKind::kTargetIsOtherSource, over->second);
    }
  }
  return clashes;
}

const char* classicClashText(ClashKind kind) {
  switch (kind) {
    case ClashKind::kTargetIsSource:
      return "the target file is the source file";
    case ClashKind::kReportIsSource:
      return "the reporting file is the source file";
    case ClashKind::kReportIsTarget:
      return "the reporting file is the target file";
    case ClashKind::kStandardOutputIsSource:
      return "the standard output, where the report goes, is the source file";
    case ClashKind::kStandardOutputIsTarget:
      return "the standard output, where the report goes, is the target file; name a reporting file";
    // The classic form has one file, and no backups.
    case ClashKind::kSourceAgain:
    case ClashKind::kBackupIsReport:
    case ClashKind::kBackupIsSource:
    case ClashKind::kTargetAgain:
    case ClashKind::kTargetIsOtherSource:
      break;
  }
  return "";
}

}  // namespace icaddlint
