#pragma once

// Which names of a run lead to one file: every pair that must not be one
// file, tested in one order for the classic form's file and a run of many.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace icaddlint {

// Which file a name leads to, as the clash check compares names.
struct FileKey {
  // None: no such file, or a name known to be no other of the run (a run
  // of many looks up only the names that may be one).
  std::optional<System::FileIdentity> identity;
  // Where no file exists: the name it would be created under ("" compares
  // with nothing). Links are followed, dangling ones too.
  std::string createdAs;
  bool standardOutput = false;  // standard output writes into it
};

// True when the two lead to one file, or would once it is created.
bool oneFile(const FileKey& a, const FileKey& b);

// The key of path: its identity, the name it would be created under where
// it does not exist, and whether standard output is it.
FileKey fileKey(const std::string& path, System& system);

// The files a run reads and writes.
struct RunFiles {
  struct File {
    FileKey source;
    std::optional<FileKey> target;  // where its repaired copy goes, unless in place
    std::optional<FileKey> backup;  // where its old text is kept, in place
  };
  std::vector<File> files;
  std::optional<FileKey> report;  // none: the report goes to standard output
  bool fixedOnce = false;         // a source named twice is a clash: a fix run fixes it once
};

enum class ClashKind {
  // One file with itself and the report, in the order they are tested.
  kTargetIsSource,
  kReportIsSource,
  kReportIsTarget,
  kStandardOutputIsSource,
  kStandardOutputIsTarget,
  // One file with the others of the run.
  kSourceAgain,  // other: the file named first
  kBackupIsReport,
  kBackupIsSource,       // other: whose source
  kTargetAgain,          // other: whose copy goes there first
  kTargetIsOtherSource,  // other: whose source
};
struct Clash {
  ClashKind kind;
  std::size_t file;
  std::size_t other;
};

// A clash of the report ends the run before anything is written; any other
// refuses that file alone.
bool endsTheRun(ClashKind kind);

// Every clash of the run, file by file, each file's in the order of
// ClashKind: the first one a front names is the first of the list.
std::vector<Clash> findClashes(const RunFiles& run);

// The classic form's words for a clash of its one file.
const char* classicClashText(ClashKind kind);

}  // namespace icaddlint
