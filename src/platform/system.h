#pragma once

// The interface through which the core and the front ends reach the world:
// files, scratch files, folders, rule files, the recogniser, the environment.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint {

namespace exporting {
class ZipWriter;
}  // namespace exporting

// Tells a file's format by its content, as the recogniser's format number:
// 0 unknown, 1 ASCII, 2 to 62 word-processor and other formats.
class FormatClassifier {
 public:
  virtual ~FormatClassifier() = default;
  // 0 for a file that cannot be read as a regular file.
  virtual int formatNumber(const std::string& path) = 0;
  // The same for the file at path read whole into memory as whole.
  virtual int formatNumberOf(const std::string& path, const std::string& whole) {
    (void)whole;
    return formatNumber(path);
  }
};

// A file written in the place of another. A replacing one is written to a
// scratch file beside the file its name leads to, and commit puts it in that
// file's place; one that is not (a device, a pipe) is written directly.
// Dropped before commit, it leaves the old file as it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual OutputStream& stream() = 0;
  virtual bool replaces() const = 0;
  // Once the stream was closed: puts the new file in place with the old
  // one's permissions, and its owner where that is allowed. False, with the
  // reason, when it cannot.
  virtual bool commit(std::string& reason) = 0;
  // Before commit: the old file, when there is one, is kept under its name
  // with suffix added, in its directory (an older copy there is replaced).
  // False, with the reason, when it cannot be.
  virtual bool keepOldAs(const std::string& suffix, std::string& reason) = 0;
  // Once the stream was closed, before commit: what was written, to be
  // read again; null for a file that cannot be (a device, a pipe).
  virtual std::unique_ptr<InputSource> readBack() = 0;
};

// A file of a unique name, removed when dropped.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual const std::string& path() const = 0;
  virtual OutputStream& stream() = 0;
};

// The outside world of a run: files, standard streams, the rule files and
// the format recogniser. Runs reach it only through this interface, so tests
// and fuzzers can give them a world of their own.
class System {
 public:
  // kPipe: a named pipe or socket; kOther: a device or the like.
  enum class FileKind { kMissing, kRegular, kDirectory, kPipe, kOther };
  // A name in a folder, and what it leads to; a link to a folder is marked,
  // so that a walk need not follow it.
  struct DirectoryEntry {
    std::string name;
    FileKind kind = FileKind::kMissing;
    bool link = false;
    uint64_t inode = 0;  // its inode number, where the listing gives it; 0 where not
  };
  // Which file a name leads to (links followed), and its size.
  struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
  };

  virtual ~System() = default;

  virtual OutputStream& standardOutput() = 0;
  virtual OutputStream& standardError() = 0;

  // Null when the file cannot be opened for reading as a file.
  virtual std::unique_ptr<InputSource> openInput(const std::string& path) = 0;
  // A regular file read whole, and which file it is.
  struct SmallFile {
    std::string bytes;
    FileIdentity identity;
  };
  // The whole of a regular file of at most limit bytes, read at once;
  // nothing for anything else, or when it cannot be read (openInput then
  // says why).
  virtual std::optional<SmallFile> readSmallFile(const std::string& path, std::size_t limit) {
    (void)path;
    (void)limit;
    return std::nullopt;
  }
  // Null when path cannot be written: no such directory, a directory, a
  // file the user may not write.
  virtual std::unique_ptr<OutputFile> openOutputFile(const std::string& path) = 0;
  // The same for a file that will be small: it may be kept in memory as it
  // is written and made when it is committed.
  virtual std::unique_ptr<OutputFile> openSmallOutputFile(const std::string& path) {
    return openOutputFile(path);
  }
  // The same for a file in a folder this run made, where nothing can have
  // its name yet.
  virtual std::unique_ptr<OutputFile> openNewSmallOutputFile(const std::string& path) {
    return openSmallOutputFile(path);
  }
  // Null when none can be made in directory.
  virtual std::unique_ptr<ScratchFile> createScratchFile(const std::string& directory) = 0;
  virtual FileKind fileKind(const std::string& path) = 0;
  // True when both names lead to one file, or would once it is created:
  // symbolic links are followed, dangling ones too.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // True when standard output is the file that path leads to.
  virtual bool isStandardOutput(const std::string& path) = 0;
  // The name a file that does not exist would be created under, links
  // followed: two names that give the same name one file once it is made.
  virtual std::string createdName(const std::string& path) { return path; }
  virtual std::string temporaryDirectory() = 0;

  // Where the rule file called name lies (see the manual page); nothing
  // when there is none. The classic lookup tries the current directory
  // first, then the installed rules.
  virtual std::optional<std::string> findRuleFile(const std::string& name) = 0;
  // The rule file called name among the installed rules alone, or in
  // folder alone; the name's case need not match.
  virtual std::optional<std::string> findInstalledRuleFile(const std::string& name) {
    return findRuleFile(name);
  }
  virtual std::optional<std::string> findRuleFileIn(const std::string& folder, const std::string& name) {
    (void)folder;
    return findRuleFile(name);
  }
  virtual FormatClassifier& formatClassifier() = 0;

  // The entries of a folder, "." and ".." left out, in no order; false,
  // with the reason, when it cannot be read.
  virtual bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries,
                             std::string& reason) = 0;
  // Makes the folder path, whose parent exists; one that exists already
  // will do. False, with the reason, otherwise.
  virtual bool makeDirectory(const std::string& path, std::string& reason) = 0;
  virtual std::optional<FileIdentity> fileIdentity(const std::string& path) = 0;
  // The path with every link and "." or ".." resolved; the path as it is
  // where that cannot be done.
  virtual std::string realPath(const std::string& path) { return path; }
  // Standard output's file, when it is a regular file.
  virtual std::optional<FileIdentity> standardOutputIdentity() { return std::nullopt; }
  // The system's words for why the last call on this thread failed, or "".
  virtual std::string lastFailure() { return std::string(); }
  virtual unsigned processorCount() { return 1; }
  // What makes an EPUB's zip archive: here, one that stores its entries
  // (defined with the exports, which the interfaces do not include).
  virtual std::unique_ptr<exporting::ZipWriter> makeZipWriter();
  virtual bool standardErrorIsTerminal() { return false; }
  virtual bool standardOutputIsTerminal() { return false; }
  // An environment variable's value; nothing when it is not set.
  virtual std::optional<std::string> environmentVariable(const std::string& name) {
    (void)name;
    return std::nullopt;
  }

  // Runs work(0) .. work(count - 1) on up to jobs threads, in no order, and
  // returns when all are done. work must not throw. Here: one after the other.
  virtual void runAll(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
    (void)jobs;
    for (std::size_t i = 0; i < count; ++i) work(i);
  }

  // Runs work(0) .. work(count - 1) on up to jobs threads, and finish(i) on
  // the calling thread in the order of i, each as soon as work(i) and every
  // earlier finish are done. Only a few items run ahead of the one to
  // finish next, so what work keeps for finish stays bounded. work must not
  // throw. Here: one item after the other.
  virtual void runInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                          const std::function<void(std::size_t)>& finish) {
    (void)jobs;
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      finish(i);
    }
  }
};

}  // namespace icaddlint
