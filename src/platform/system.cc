/*
 * Carries out file access, temporary files and helper processes with POSIX and Linux calls, behind
 * the System interface. Temporary files and child processes are entered in a registry shared with
 * the interrupt handling, and taken out again once renamed, removed or waited for. Both ways of
 * starting a helper go through spawn, and waitForProgram must follow to collect the exit status.
 * Failures come back as null, nullopt, false or -1 rather than as exceptions from these calls.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/interrupt_cleanup.h"
#include "version.h"

extern char** environ;

namespace icaddlint {

namespace {

namespace fs = std::filesystem;

class PosixSystem : public System {
 public:
  explicit PosixSystem(std::string programDirectory)
      : programDirectory_(std::move(programDirectory)),
        stdout_(STDOUT_FILENO, false, true),
        stderr_(STDERR_FILENO, false, false) {}

  OutputStream& standardOutput() override { return stdout_; }
  OutputStream& standardError() override { return stderr_; }

  std::unique_ptr<InputSource> openInput(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    // Opening a directory read-only succeeds, so it has to be turned away here; otherwise the
    // failure would show up at the first read.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FdInputSource>(fd);
  }

  std::unique_ptr<OutputStream> openOutput(const std::string& path) override {
    // An existing file is emptied by the open itself, before anything is written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FdOutputStream>(fd, true, true);
  }

  std::optional<ScratchFile> createScratchFile(const std::string& directory) override {
    // mkostemp overwrites the six X's in place, so pattern afterwards holds the real name. An
    // empty directory gives "./.icaddlint-XXXXXX".
    std::string pattern = (directory.empty() ? std::string(".") : directory) + "/.icaddlint-XXXXXX";
    // Held from before the file exists until it is registered, so that no interrupt falls between
    // the two.
    InterruptsHeld held;
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Scratch files get the permissions an ordinary new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    registerScratchFile(pattern);
    return ScratchFile{pattern, std::make_unique<FdOutputStream>(fd, true, true)};
  }

  bool replaceFile(const std::string& from, const std::string& to) override {
    struct stat info;
    // The mode is copied before the rename, so the new file never stands under the old name with
    // other permissions. The mask drops the file type bits: 0100644 becomes 0644.
    if (::stat(to.c_str(), &info) == 0) ::chmod(from.c_str(), info.st_mode & 07777);
    // rename swaps the name in one step but cannot cross file systems. After a failure the scratch
    // file stays registered and is still there to be removed.
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    unregisterScratchFile(from);
    return true;
  }

  void removeFile(const std::string& path) override {
    std::error_code ignored;
    fs::remove(path, ignored);
    unregisterScratchFile(path);
  }

  FileKind fileKind(const std::string& path) override {
    struct stat info;
    // stat follows links, so a dangling link counts as missing, as does a path that cannot be
    // reached.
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
    if (firstExists && secondExists)
      return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) return false;
    std::error_code error;
    // Neither file exists, so there are no inodes to compare. The existing part of each path is
    // resolved and the rest normalised: in /work, "./new" and "new" both become /work/new.
    fs::path one = fs::weakly_canonical(fs::absolute(a, error), error);
    if (error) return a == b;
    fs::path other = fs::weakly_canonical(fs::absolute(b, error), error);
    if (error) return a == b;
    return one == other;
  }

  std::string temporaryDirectory() override {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    return error ? std::string("/tmp") : directory.string();
  }

  std::string helperProgram(const std::string& name) override {
    return programDirectory_ + "/" + kLibexecFromBin + "/" + name;
  }

  int runProgram(const std::vector<std::string>& argv) override;
  std::optional<StartedProgram> startProgramWithPipe(const std::vector<std::string>& argv) override;
  int waitForProgram(int id) override;

 private:
  std::optional<pid_t> spawn(const std::vector<std::string>& argv, int inputFd);

  std::string programDirectory_;
  FdOutputStream stdout_;
  FdOutputStream stderr_;
};

int PosixSystem::runProgram(const std::vector<std::string>& argv) {
  std::optional<pid_t> child = spawn(argv, -1);
  return child ? waitForProgram(*child) : -1;
}

std::optional<System::StartedProgram> PosixSystem::startProgramWithPipe(
    const std::vector<std::string>& argv) {
  int ends[2];
  // Close-on-exec keeps the write end out of the helper, which would otherwise hold its own input
  // open and never see its end.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  // Kept clear of descriptor 3 itself, which the child is to receive.
  int readEnd = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
  ::close(ends[0]);
  std::optional<pid_t> child = readEnd >= 0 ? spawn(argv, readEnd) : std::nullopt;
  // The helper has its own copy by now. Were this one kept, writing after the helper's exit would
  // not fail with EPIPE.
  if (readEnd >= 0) ::close(readEnd);
  if (!child) {
    ::close(ends[1]);
    return std::nullopt;
  }
  // Close this stream before waitForProgram: a helper that reads to the end of its input would
  // otherwise never finish, nor would the wait.
  return StartedProgram{*child, std::make_unique<FdOutputStream>(ends[1], true, false)};
}

int PosixSystem::waitForProgram(int id) {
  int status;
  int waited;
  while ((waited = ::waitpid(id, &status, 0)) < 0 && errno == EINTR) {
  }
  unregisterHelperProcess();
  if (waited < 0) return -1;
  // An exit code of 3 gives 3; a helper ended by a signal gives -1, the same as one that could not
  // be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a helper, with inputFd (unless -1) as its descriptor 3, and
// registers it to be ended on an interrupt.
std::optional<pid_t> PosixSystem::spawn(const std::vector<std::string>& argv, int inputFd) {
  std::vector<char*> args;
  // These pointers lead into argv's strings, which must stay unchanged until the spawn. argv needs
  // at least the program, given as a path, since posix_spawn does not search PATH.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The child gets the default disposition of the signals this process may
  // have set aside for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  InterruptsHeld held;  // an interrupt held back till registered finds the helper
  // Without this the helper would inherit the mask with interrupts held back, and keep it while it
  // runs.
  posix_spawnattr_setsigmask(&attributes, &held.previousMask());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate at 3 loses close-on-exec, so it survives into the helper while inputFd itself is
  // closed there.
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 3);
  pid_t child;
  // The error number is returned directly, not through errno.
  int failed = posix_spawn(&child, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::nullopt;
  registerHelperProcess(child);
  return child;
}

}  // namespace

std::unique_ptr<System> makePosixSystem(const std::string& programDirectory) {
  return std::make_unique<PosixSystem>(programDirectory);
}

std::string currentProgramDirectory() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  // Without a readable /proc, helper paths are taken relative to the current directory.
  if (error) return ".";
  return self.parent_path().string();
}

}  // namespace icaddlint
