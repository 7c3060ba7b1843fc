#include "posix/posix_system.h"

#include "posix/libzip_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "posix/fd_streams.h"
#include "posix/interrupt_cleanup.h"
#include "recognise/classify.h"
#include "recognise/fd_probe.h"
#include "replace/rule_lookup.h"
#include "version.h"

namespace icaddlint {

namespace {

namespace fs = std::filesystem;

#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string errorText(int error) { return std::strerror(error); }

// Directories with every link resolved, as found once in a run: a run of
// many files resolves the same few folders for each of them.
class RealDirectories {
 public:
  std::optional<std::string> of(const std::string& directory) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = known_.find(directory);
      if (found != known_.end()) return found->second;
    }
    char* real = ::realpath(directory.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;  // it may yet be made
    std::string result(real);
    std::free(real);
    std::lock_guard<std::mutex> lock(mutex_);
    known_.emplace(directory, result);
    return result;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> known_;
};

// The directory path names, with every link resolved, or nothing.
std::optional<std::string> realDirectory(const std::string& path, RealDirectories* known = nullptr) {
  if (known != nullptr) return known->of(directoryOf(path));
  char* real = ::realpath(directoryOf(path).c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

bool insideSpecialTree(const std::string& path, RealDirectories* known) {
  std::optional<std::string> directory = realDirectory(path, known);
  std::string absolute =
      directory ? *directory + "/" + nameOf(path) : fs::absolute(path).lexically_normal().string();
  for (const char* tree : {"/dev", "/proc"}) {
    std::size_t length = std::strlen(tree);
    if (absolute.compare(0, length, tree) == 0 && (absolute.size() == length || absolute[length] == '/'))
      return true;
  }
  return false;
}

// Where a chain of symbolic links ends (a name that may not exist), and
// whether any name on the way lies under /dev or /proc, whose files are
// never replaced.
struct Resolved {
  std::string path;
  bool special = false;
};

// The descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/self/fd/N (or this process's number in place of
// self). Writing to one means writing where the descriptor already leads,
// as the shell set it up (appending after 2>>, at its place after >), not
// opening the file behind it afresh.
std::optional<int> descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) continue;
    std::string digits = path.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(digits);
  }
  return std::nullopt;
}

// The same for a name that leads to one through links.
std::optional<int> descriptorReachedBy(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    if (std::optional<int> fd = descriptorNamed(path)) return fd;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string next(target, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
  }
  return std::nullopt;
}

Resolved resolveLinks(std::string path, RealDirectories* known = nullptr) {
  Resolved resolved;
  for (int hops = 0; hops < 40; ++hops) {
    if (insideSpecialTree(path, known)) resolved.special = true;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
    std::string next(target, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
  }
  resolved.path = path;
  return resolved;
}

// Lets few threads at a time make or name files. The kernel takes such
// steps one after the other within a file system (a new file's inode is
// searched for under one lock), and many threads that spin for its locks
// make every step slower than taking turns.
class FileSystemGate {
 public:
  explicit FileSystemGate(int permits) : free_(permits) {}
  // Waits by yielding: a turn takes some tens of microseconds, less than
  // putting a thread to sleep and waking it costs.
  class Pass {
   public:
    explicit Pass(FileSystemGate* gate) : gate_(gate) {
      if (gate_ == nullptr) return;
      for (int free = gate_->free_.load();;) {
        if (free > 0 && gate_->free_.compare_exchange_weak(free, free - 1)) return;
        if (free <= 0) {
          std::this_thread::yield();
          free = gate_->free_.load();
        }
      }
    }
    ~Pass() {
      if (gate_ != nullptr) gate_->free_.fetch_add(1);
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    FileSystemGate* gate_;
  };

 private:
  std::atomic<int> free_;
};

// A short name, new in its directory: pid, clock and a counter.
std::string scratchName(unsigned attempt) {
  static std::atomic<unsigned> serial{0};
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761ULL ^
                             (static_cast<unsigned long long>(::getpid()) << 20) ^
                             (static_cast<unsigned long long>(++serial) << 40) ^
                             (static_cast<unsigned long long>(::gettid()) << 8) ^ attempt;
  const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".icaddlint-";
  for (int k = 0; k < 8; ++k) {
    name += digits[mixed % 62];
    mixed /= 62;
  }
  return name;
}

// A file made, readable by its owner only, in the directory, and known to
// the interrupt clean-up; owns the directory's descriptor.
class Scratch {
 public:
  Scratch(int directoryFd, std::string directory)
      : directoryFd_(directoryFd), directory_(std::move(directory)) {}
  ~Scratch() {
    if (fd_ >= 0) ::close(fd_);
    remove();
    if (directoryFd_ >= 0) ::close(directoryFd_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool create() {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = scratchName(attempt);
      InterruptsHeld held;
      ScratchRegistryLock lock;
      fd_ = ::openat(directoryFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        if (registerScratchFile(directoryFd_, name)) {
          name_ = name;
          return true;
        }
        // More files in flight than the clean-up can know of.
        ::unlinkat(directoryFd_, name.c_str(), 0);
        ::close(fd_);
        fd_ = -1;
        errno = EMFILE;
        return false;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
#ifdef O_TMPFILE
  // A file with no name yet, which vanishes by itself if the run ends before
  // it is linked; false where the file system cannot make one.
  bool createAnonymous(mode_t mode) {
    fd_ = ::openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    anonymous_ = fd_ >= 0;
    return anonymous_;
  }
#endif
  bool anonymous() const { return anonymous_; }
  // The file by its descriptor, as a name to open or link.
  std::string descriptorPath() const { return "/proc/self/fd/" + std::to_string(fd_); }
  // Gives the unnamed file the name, where nothing has that name; false,
  // with errno, otherwise.
  bool linkAs(const std::string& name) {
#ifdef AT_EMPTY_PATH
    // By the descriptor itself where the user may (root may): no path to
    // walk through /proc.
    if (::linkat(fd_, "", directoryFd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
#endif
    return ::linkat(AT_FDCWD, descriptorPath().c_str(), directoryFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  // Gives the unnamed file a scratch name, so that it can be renamed.
  bool linkAsScratch() {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = scratchName(attempt);
      InterruptsHeld held;
      ScratchRegistryLock lock;
      if (linkAs(name)) {
        if (registerScratchFile(directoryFd_, name)) {
          name_ = name;
          anonymous_ = false;
          return true;
        }
        ::unlinkat(directoryFd_, name.c_str(), 0);
        errno = EMFILE;
        return false;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int fd() const { return fd_; }
  int directoryFd() const { return directoryFd_; }
  const std::string& name() const { return name_; }
  std::string path() const { return directory_ + "/" + name_; }
  // Closes the file; false, with errno, when a late write failed.
  bool closeFile() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool renameTo(const std::string& name) {
    InterruptsHeld held;
    ScratchRegistryLock lock;
    if (::renameat(directoryFd_, name_.c_str(), directoryFd_, name.c_str()) != 0) return false;
    unregisterScratchFile(directoryFd_, name_);
    name_.clear();
    return true;
  }
  void remove() {
    if (name_.empty()) return;
    InterruptsHeld held;
    ScratchRegistryLock lock;
    ::unlinkat(directoryFd_, name_.c_str(), 0);
    unregisterScratchFile(directoryFd_, name_);
    name_.clear();
  }

 private:
  int directoryFd_;
  std::string directory_;
  std::string name_;
  int fd_ = -1;
  bool anonymous_ = false;
};

std::unique_ptr<Scratch> makeScratch(const std::string& directory) {
  std::string where = directory.empty() ? std::string(".") : directory;
  int directoryFd = ::open(where.c_str(), kDirectoryFlags);
  if (directoryFd < 0) return nullptr;
  auto scratch = std::make_unique<Scratch>(directoryFd, where);
  if (!scratch->create()) return nullptr;
  return scratch;
}

class PosixScratchFile : public ScratchFile {
 public:
  explicit PosixScratchFile(std::unique_ptr<Scratch> scratch)
      : scratch_(std::move(scratch)), path_(scratch_->path()), stream_(scratch_->fd(), false, false) {}
  const std::string& path() const override { return path_; }
  OutputStream& stream() override { return stream_; }

 private:
  std::unique_ptr<Scratch> scratch_;
  std::string path_;
  FdOutputStream stream_;
};

// A file written directly: a device, a pipe, a descriptor the run was
// given, or anything under /dev. A regular file reached so is emptied only
// once the run writes to it or commits: a run refused before then, because
// the name leads to one of its sources, leaves it as it was.
class DirectFile : public OutputFile {
 public:
  explicit DirectFile(int fd, bool truncate = false) : stream_(fd, true, true) {
    if (truncate) stream_.truncateBeforeWriting();
  }
  OutputStream& stream() override { return stream_; }
  bool replaces() const override { return false; }
  bool commit(std::string& reason) override {
    if (stream_.truncateNow()) return true;
    reason = errorText(errno);
    return false;
  }
  bool keepOldAs(const std::string&, std::string&) override { return true; }
  std::unique_ptr<InputSource> readBack() override { return nullptr; }

 private:
  FdOutputStream stream_;
};

// A second name for the old file name in the directory, which then takes
// the backup's name in one step: the file itself stays in place throughout.
bool keepOldFile(int directoryFd, const std::string& name, const std::string& suffix, std::string& reason) {
  struct stat old;
  if (::fstatat(directoryFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return true;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string link = scratchName(attempt);
    bool linked;
    {
      InterruptsHeld held;
      ScratchRegistryLock lock;
      linked = ::linkat(directoryFd, name.c_str(), directoryFd, link.c_str(), 0) == 0;
      if (linked && !registerScratchFile(directoryFd, link)) {
        ::unlinkat(directoryFd, link.c_str(), 0);
        errno = EMFILE;
        linked = false;
      }
    }
    if (!linked && errno == EEXIST) continue;
    if (!linked) break;
    InterruptsHeld held;
    ScratchRegistryLock lock;
    bool renamed = ::renameat(directoryFd, link.c_str(), directoryFd, (name + suffix).c_str()) == 0;
    int error = errno;
    if (!renamed) ::unlinkat(directoryFd, link.c_str(), 0);
    unregisterScratchFile(directoryFd, link);
    if (renamed) return true;
    errno = error;
    break;
  }
  reason = errorText(errno);
  return false;
}

class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(std::unique_ptr<Scratch> scratch, std::string name, mode_t newFileMode, FileSystemGate* gate)
      : gate_(gate),
        scratch_(std::move(scratch)),
        name_(std::move(name)),
        newFileMode_(newFileMode),
        stream_(scratch_->fd(), false, true) {}
  OutputStream& stream() override { return stream_; }
  bool replaces() const override { return true; }
  int directoryFd() const { return scratch_->directoryFd(); }
  std::unique_ptr<InputSource> readBack() override {
    int fd = scratch_->anonymous()
                 ? ::open(scratch_->descriptorPath().c_str(), O_RDONLY | O_CLOEXEC)
                 : ::openat(scratch_->directoryFd(), scratch_->name().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FdInputSource>(fd);
  }

  bool keepOldAs(const std::string& suffix, std::string& reason) override {
    return keepOldFile(scratch_->directoryFd(), name_, suffix, reason);
  }

  bool commit(std::string& reason) override {
    FileSystemGate::Pass pass(gate_);
    // A new file: the unnamed copy takes its name in one step, which,
    // unlike a rename, lets many files be made in one folder at once.
    if (scratch_->anonymous() && scratch_->linkAs(name_)) {
      if (scratch_->closeFile()) return true;
      int error = errno;
      ::unlinkat(scratch_->directoryFd(), name_.c_str(), 0);
      reason = errorText(error);
      return false;
    }
    struct stat old;
    struct stat own;
    if (::fstatat(scratch_->directoryFd(), name_.c_str(), &old, 0) == 0) {
      // Owner first: a change of owner clears the set-user-ID bits.
      if (::fstat(scratch_->fd(), &own) == 0 && (own.st_uid != old.st_uid || own.st_gid != old.st_gid))
        (void)::fchown(scratch_->fd(), old.st_uid, old.st_gid);
      ::fchmod(scratch_->fd(), old.st_mode & 07777);
    } else {
      ::fchmod(scratch_->fd(), newFileMode_);
    }
    if (scratch_->anonymous() && !scratch_->linkAsScratch()) {
      reason = errorText(errno);
      return false;
    }
    if (!scratch_->closeFile() || !scratch_->renameTo(name_)) {
      reason = errorText(errno);
      return false;
    }
    return true;
  }

 private:
  FileSystemGate* gate_;
  std::unique_ptr<Scratch> scratch_;
  std::string name_;
  mode_t newFileMode_;
  FdOutputStream stream_;
};

// A small file kept in memory as it is written and made only when it is
// closed: the run's threads do their work side by side, and only making
// the file and naming it take turns at the gate.
class DeferredFile : public OutputFile {
 public:
  DeferredFile(std::unique_ptr<Scratch> scratch, std::string name, mode_t newFileMode, bool anonymous,
               FileSystemGate* gate)
      : bytes_(*this),
        gate_(gate),
        scratch_(std::move(scratch)),
        name_(std::move(name)),
        newFileMode_(newFileMode),
        anonymous_(anonymous) {}
  OutputStream& stream() override { return bytes_; }
  bool replaces() const override { return true; }
  std::unique_ptr<InputSource> readBack() override {
    return std::make_unique<ViewInputSource>(bytes_.held());
  }
  bool keepOldAs(const std::string& suffix, std::string& reason) override {
    int directoryFd = scratch_ != nullptr ? scratch_->directoryFd()
                      : file_ != nullptr  ? file_->directoryFd()
                                          : -1;
    if (directoryFd < 0) {
      reason = "the file was not written";
      return false;
    }
    return keepOldFile(directoryFd, name_, suffix, reason);
  }
  bool commit(std::string& reason) override {
    if (file_ == nullptr) {
      reason = "the file was not written";
      return false;
    }
    FileSystemGate::Pass pass(gate_);
    return file_->commit(reason);
  }

 private:
  // Holds what is written; closed, it writes it all to the file it makes.
  class Bytes : public StringOutputStream {
   public:
    explicit Bytes(DeferredFile& file) : StringOutputStream(false), file_(file) {}
    const std::string& held() { return contents(); }
    bool close() override {
      if (!StringOutputStream::close()) return false;
      std::string failure;
      if (file_.make(failure)) return true;
      setFailure(failure);
      return false;
    }

   private:
    DeferredFile& file_;
  };

  bool make(std::string& failure) {
    {
      FileSystemGate::Pass pass(gate_);
      bool made = false;
#ifdef O_TMPFILE
      made = anonymous_ && scratch_->createAnonymous(newFileMode_);
#endif
      if (!made && !scratch_->create()) {
        failure = errorText(errno);
        return false;
      }
    }
    file_ = std::make_unique<ReplacingFile>(std::move(scratch_), name_, newFileMode_, nullptr);
    file_->stream().writeWithoutLineFeeds(bytes_.held());
    if (file_->stream().close()) return true;
    failure = file_->stream().failure();
    file_.reset();  // the file made goes with it
    return false;
  }

  Bytes bytes_;
  FileSystemGate* gate_;
  std::unique_ptr<Scratch> scratch_;  // made when the bytes are complete
  std::unique_ptr<ReplacingFile> file_;
  std::string name_;
  mode_t newFileMode_;
  bool anonymous_;
};

class RecogniserClassifier : public FormatClassifier {
 public:
  int formatNumber(const std::string& path) override {
    std::unique_ptr<autorec::FdProbe> probe = autorec::FdProbe::open(path.c_str());
    return probe ? static_cast<int>(autorec::classifyFormat(*probe)) : 0;
  }
  int formatNumberOf(const std::string&, const std::string& whole) override {
    autorec::MemoryProbe probe({reinterpret_cast<const unsigned char*>(whole.data()), whole.size()});
    return static_cast<int>(autorec::classifyFormat(probe));
  }
};

class PosixSystem : public System {
 public:
  explicit PosixSystem(const std::string& programDirectory)
      : rulesDirectory_(rulesDirectoryFor(programDirectory)),
        stdout_(STDOUT_FILENO, false, true),
        stderr_(STDERR_FILENO, false, false) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    newFileMode_ = 0666 & ~mask;
    procDescriptors_ = ::access("/proc/self/fd", X_OK) == 0;
  }

  OutputStream& standardOutput() override { return stdout_; }
  OutputStream& standardError() override { return stderr_; }

  std::unique_ptr<InputSource> openInput(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FdInputSource>(fd);
  }

  std::optional<SmallFile> readSmallFile(const std::string& path, std::size_t limit) override;
  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override;
  std::unique_ptr<OutputFile> openSmallOutputFile(const std::string& path) override;
  std::unique_ptr<OutputFile> openNewSmallOutputFile(const std::string& path) override;

  std::unique_ptr<ScratchFile> createScratchFile(const std::string& directory) override {
    std::unique_ptr<Scratch> scratch = makeScratch(directory);
    if (!scratch) return nullptr;
    return std::make_unique<PosixScratchFile>(std::move(scratch));
  }

  FileKind fileKind(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
    if (S_ISREG(info.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
    return FileKind::kOther;
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    struct stat first;
    struct stat second;
    bool firstExists = ::stat(a.c_str(), &first) == 0;
    bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) return false;
    // Neither exists yet: the names they would be created under.
    return wouldBeCreatedAs(a) == wouldBeCreatedAs(b);
  }

  std::string createdName(const std::string& path) override { return wouldBeCreatedAs(path); }

  bool isStandardOutput(const std::string& path) override {
    struct stat out;
    struct stat file;
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &file) == 0 &&
           out.st_dev == file.st_dev && out.st_ino == file.st_ino;
  }

  std::string temporaryDirectory() override {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    return error ? std::string("/tmp") : directory.string();
  }

  std::optional<std::string> findRuleFile(const std::string& name) override {
    return global::findRuleFile(name, rulesDirectory_);
  }
  std::optional<std::string> findInstalledRuleFile(const std::string& name) override {
    return findRuleFileIn(rulesDirectory_, name);
  }
  std::optional<std::string> findRuleFileIn(const std::string& folder, const std::string& name) override {
    if (folder.empty()) return std::nullopt;
    std::optional<std::string> found = global::findInDirectory(folder, name);
    if (!found) return std::nullopt;
    return (fs::path(folder) / *found).string();
  }

  FormatClassifier& formatClassifier() override { return classifier_; }

  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries,
                     std::string& reason) override {
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
      reason = errorText(errno);
      return false;
    }
    int directoryFd = ::dirfd(directory);
    errno = 0;
    while (struct dirent* entry = ::readdir(directory)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      DirectoryEntry found;
      found.name = name;
      found.inode = static_cast<uint64_t>(entry->d_ino);
      // The entry's type, when the file system gives it, saves a stat.
      if (entry->d_type == DT_REG || entry->d_type == DT_DIR) {
        found.kind = entry->d_type == DT_REG ? FileKind::kRegular : FileKind::kDirectory;
        entries.push_back(std::move(found));
        errno = 0;
        continue;
      }
      struct stat info {};
      if (::fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) info.st_mode = 0;
      if (S_ISLNK(info.st_mode)) {
        found.link = true;
        if (::fstatat(directoryFd, name, &info, 0) != 0) info.st_mode = 0;
      }
      found.kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
                   : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                   : info.st_mode == 0     ? FileKind::kMissing
                                           : FileKind::kOther;
      entries.push_back(std::move(found));
      errno = 0;
    }
    int error = errno;
    ::closedir(directory);
    if (error == 0) return true;
    reason = errorText(error);
    return false;
  }

  bool makeDirectory(const std::string& path, std::string& reason) override {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    int error = errno;
    struct stat info;
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    reason = error == EEXIST ? "a file of that name is in the way" : errorText(error);
    return false;
  }

  std::optional<FileIdentity> fileIdentity(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<int64_t>(info.st_size)};
  }

  std::string realPath(const std::string& path) override {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
  }

  std::optional<FileIdentity> standardOutputIdentity() override {
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<int64_t>(info.st_size)};
  }

  std::string lastFailure() override { return errno == 0 ? std::string() : errorText(errno); }

  unsigned processorCount() override {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
      return static_cast<unsigned>(CPU_COUNT(&set));
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
  }

  bool standardErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  bool standardOutputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }
  std::optional<std::string> environmentVariable(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::unique_ptr<exporting::ZipWriter> makeZipWriter() override { return makeLibzipWriter(*this); }

  void runAll(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) override;
  void runInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& finish) override;

 private:
  static std::string rulesDirectoryFor(const std::string& programDirectory) {
    std::error_code error;
    fs::path rules = fs::weakly_canonical(fs::path(programDirectory) / kRulesFromBin, error);
    return error ? std::string() : rules.string();
  }

  static std::string wouldBeCreatedAs(const std::string& path) {
    Resolved resolved = resolveLinks(path);
    std::optional<std::string> directory = realDirectory(resolved.path);
    if (!directory) return fs::absolute(resolved.path).lexically_normal().string();
    return *directory + "/" + nameOf(resolved.path);
  }

  std::string rulesDirectory_;
  mode_t newFileMode_ = 0644;
  bool procDescriptors_ = false;  // unnamed files can be linked through /proc/self/fd
  std::unique_ptr<OutputFile> openFile(const std::string& path, bool small, bool fresh);

  RealDirectories realDirectories_;
  FileSystemGate fileSystemGate_{4};
  FdOutputStream stdout_;
  FdOutputStream stderr_;
  RecogniserClassifier classifier_;
};

std::optional<System::SmallFile> PosixSystem::readSmallFile(const std::string& path, std::size_t limit) {
  // Without blocking, so that opening a pipe does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<SmallFile> whole;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<uint64_t>(info.st_size) <= limit) {
    // One byte more than its size, so that a file that grew meanwhile shows
    // it, and is read the usual way.
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    std::string bytes(size + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      ssize_t more = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (more < 0 && errno == EINTR) continue;
      if (more < 0) break;  // read the usual way, which tells why it fails
      got += static_cast<std::size_t>(more);
      // Its end: no more bytes, or all that its size promised and not one more.
      if (more == 0 || got == size) {
        bytes.resize(got);
        whole = SmallFile{std::move(bytes), FileIdentity{static_cast<uint64_t>(info.st_dev),
                                                         static_cast<uint64_t>(info.st_ino), info.st_size}};
        break;
      }
      if (got == bytes.size()) break;
    }
  }
  ::close(fd);
  return whole;
}

// The worker threads of a run, each running the body. A thread that cannot
// be started is left out: the others take its share, as the bodies take
// their work as they go.
class WorkerThreads {
 public:
  WorkerThreads(unsigned count, const std::function<void()>& body) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back(body);
      } catch (const std::exception&) {  // no thread, or no memory for one
        break;
      }
    }
  }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { join(); }

  std::size_t started() const { return threads_.size(); }

  void join() {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  std::vector<std::thread> threads_;
};

// Workers take the items in runs of a few, as items such as a stat take a
// microsecond or two.
void PosixSystem::runAll(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
  constexpr std::size_t kRun = 16;
  if (jobs > (count + kRun - 1) / kRun) jobs = static_cast<unsigned>((count + kRun - 1) / kRun);
  if (jobs <= 1) return System::runAll(count, jobs, work);
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t first; (first = next.fetch_add(kRun)) < count;)
      for (std::size_t i = first; i < std::min(count, first + kRun); ++i) work(i);
  };
  WorkerThreads workers(jobs - 1, take);
  take();
  workers.join();
}

// Workers take the items in order; the calling thread finishes them in
// order as they are done. No worker runs too far ahead of the item to be
// finished next, so what is kept for finish stays bounded. Threads sleep
// only when they must wait: a worker for the window, the calling thread for
// the very item it is to finish next, after a short spell of yielding, as
// items of small files are done in microseconds.
void PosixSystem::runInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                             const std::function<void(std::size_t)>& finish) {
  if (jobs > count) jobs = static_cast<unsigned>(count);
  if (jobs <= 1) return System::runInOrder(count, jobs, work, finish);
  const std::size_t ahead = std::size_t{jobs} * 32;
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
  for (std::size_t i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
  std::atomic<std::size_t> next{0};         // the next item to take
  std::atomic<std::size_t> finished{0};     // items finished so far
  std::atomic<std::size_t> awaited{count};  // the item the calling thread sleeps for
  std::atomic<unsigned> atTheWindow{0};     // workers that sleep for the window
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable itemDone;
  std::condition_variable windowMoved;

  auto markDone = [&](std::size_t item) {
    done[item].store(true);
    if (awaited.load() == item) {
      std::lock_guard<std::mutex> lock(mutex);
      itemDone.notify_one();
    }
  };
  InterruptWatch watch;
  WorkerThreads workers(jobs, [&] {
    for (;;) {
      std::size_t item = next.fetch_add(1);
      if (item >= count) return;
      if (item >= finished.load() + ahead) {
        std::unique_lock<std::mutex> lock(mutex);
        ++atTheWindow;
        windowMoved.wait(lock, [&] { return stop.load() || item < finished.load() + ahead; });
        --atTheWindow;
      }
      if (stop.load()) return;
      work(item);
      markDone(item);
    }
  });
  if (workers.started() == 0) return System::runInOrder(count, 1, work, finish);
  std::exception_ptr failed;
  for (std::size_t item = 0; item < count && !failed; ++item) {
    for (int spin = 0; spin < 100 && !done[item].load(); ++spin) std::this_thread::yield();
    if (!done[item].load()) {
      std::unique_lock<std::mutex> lock(mutex);
      awaited.store(item);
      itemDone.wait(lock, [&] { return done[item].load(); });
      awaited.store(count);
    }
    try {
      finish(item);
    } catch (...) {
      failed = std::current_exception();
      stop.store(true);
    }
    finished.store(item + 1);
    if (atTheWindow.load() > 0 || failed) {
      std::lock_guard<std::mutex> lock(mutex);
      windowMoved.notify_all();
    }
  }
  workers.join();
  if (failed) std::rethrow_exception(failed);
}

// A link is followed to the file it names, which is replaced where it lies.
// Under /dev and /proc nothing is replaced or created: standard output
// named there is written through the descriptor the run has, anything else
// is opened as it stands. Devices and pipes are written directly.
std::unique_ptr<OutputFile> PosixSystem::openOutputFile(const std::string& path) {
  return openFile(path, false, false);
}

std::unique_ptr<OutputFile> PosixSystem::openSmallOutputFile(const std::string& path) {
  return openFile(path, true, false);
}

std::unique_ptr<OutputFile> PosixSystem::openNewSmallOutputFile(const std::string& path) {
  return openFile(path, true, true);
}

std::unique_ptr<OutputFile> PosixSystem::openFile(const std::string& path, bool small, bool fresh) {
  if (path.empty()) return nullptr;
  struct stat info;
  bool exists = false;
  Resolved resolved;
  // Most names are no link: their folder is opened once and the name looked
  // up in it. A link, or anything odd, takes the long way.
  int directoryFd = -1;
  std::string name = nameOf(path);
  if (!name.empty() && name != "." && name != "..")
    directoryFd = ::open(directoryOf(path).c_str(), kDirectoryFlags);
  if (directoryFd >= 0) {
    // In a folder the run made, a lookup would only wait for the folder's
    // lock, which the files being named take in turn, to find nothing.
    errno = ENOENT;
    int found = fresh ? -1 : ::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    if ((found == 0 && !S_ISLNK(info.st_mode)) || (found != 0 && errno == ENOENT)) {
      exists = found == 0;
      resolved.path = path;
      resolved.special = insideSpecialTree(path, &realDirectories_);
    } else {
      ::close(directoryFd);
      directoryFd = -1;
    }
  }
  if (directoryFd < 0) {
    resolved = resolveLinks(path, &realDirectories_);
    exists = ::stat(resolved.path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return nullptr;
  }
  if ((exists && S_ISDIR(info.st_mode)) || resolved.special || (exists && !S_ISREG(info.st_mode))) {
    if (directoryFd >= 0) ::close(directoryFd);
    directoryFd = -1;
  }
  if (exists && S_ISDIR(info.st_mode)) return nullptr;
  if (resolved.special || (exists && !S_ISREG(info.st_mode))) {
    if (std::optional<int> given = descriptorReachedBy(path)) {
      int fd = ::fcntl(*given, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) return nullptr;
      return std::make_unique<DirectFile>(fd);
    }
    int fd = isStandardOutput(resolved.path) ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)
                                             : ::open(resolved.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened;
    bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && !isStandardOutput(resolved.path);
    return std::make_unique<DirectFile>(fd, regular);
  }
  name = nameOf(resolved.path);
  if (name.empty() || name == "." || name == "..") return nullptr;
  if (directoryFd < 0) directoryFd = ::open(directoryOf(resolved.path).c_str(), kDirectoryFlags);
  if (directoryFd < 0) return nullptr;
  auto scratch = std::make_unique<Scratch>(directoryFd, directoryOf(resolved.path));
  // A file the user may not write is refused, as opening it would be.
  if (exists && ::faccessat(directoryFd, name.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
  // Unnamed, a new file can have its permissions from the start.
  bool anonymous = false;
#ifdef O_TMPFILE
  anonymous = !exists && procDescriptors_;
#endif
  if (small)
    return std::make_unique<DeferredFile>(std::move(scratch), name, newFileMode_, anonymous,
                                          &fileSystemGate_);
  bool made = false;
  {
    FileSystemGate::Pass pass(&fileSystemGate_);
#ifdef O_TMPFILE
    made = anonymous && scratch->createAnonymous(newFileMode_);
#endif
    if (!made && !scratch->create()) return nullptr;
  }
  return std::make_unique<ReplacingFile>(std::move(scratch), name, newFileMode_, &fileSystemGate_);
}

}  // namespace

std::unique_ptr<System> makePosixSystem(const std::string& programDirectory) {
  return std::make_unique<PosixSystem>(programDirectory);
}

std::string currentProgramDirectory() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return self.parent_path().string();
}

}  // namespace icaddlint
