#include "replace/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "replace/replacer.h"
#include "replace/rule_file.h"
#include "replace/rule_lookup.h"

namespace icaddlint::global {

namespace {

using Failure = std::optional<std::string>;

constexpr const char* kUsage = "usage: global SOURCE RESULT RULEFILE [/s] [/w]";

// With /w the source is still being written: descriptor 3 is a pipe that
// gets a byte now and then as the source grows and is closed once the
// source is complete.
constexpr int kGrowthDescriptor = 3;

constexpr std::size_t kWriteBlock = 1 << 16;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

Failure failure(const std::string& what, const std::string& path, int error) {
  return what + " " + quoted(path) + ": " + std::system_category().message(error);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now; false when the system reports a late write failure.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Fills as much of space as one read gives; -1 on error, 0 at the end.
ssize_t readSome(int fd, std::span<unsigned char> space) {
  ssize_t count;
  do count = ::read(fd, space.data(), space.size());
  while (count < 0 && errno == EINTR);
  return count;
}

// The source as it is read: a finished file, or one that is still being
// written, whose end is only the end once the writer has said so by closing
// the growth pipe.
struct Source {
  int fd;
  int growthFd;  // -1 when the file is finished

  ssize_t read(std::span<unsigned char> space) {
    for (;;) {
      ssize_t count = readSome(fd, space);
      if (count != 0 || growthFd < 0) return count;
      unsigned char news[4096];
      ssize_t heard = readSome(growthFd, news);
      if (heard < 0) return -1;
      if (heard == 0) growthFd = -1;  // complete: what is left is the rest
    }
  }
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

Failure readRuleText(const std::string& path, std::string& text) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return failure("cannot open rule file", path, errno);
  unsigned char block[65536];
  ssize_t count;
  while ((count = readSome(file.get(), block)) > 0)
    text.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(count));
  if (count < 0) return failure("cannot read rule file", path, errno);
  return std::nullopt;
}

Failure loadRules(const std::string& name, const std::string& rulesDirectory,
                  std::vector<ReplaceRule>& rules) {
  std::optional<std::string> path = findRuleFile(name, rulesDirectory);
  if (!path) return "cannot open rule file " + quoted(name);
  std::string text;
  if (Failure problem = readRuleText(*path, text)) return problem;
  ParsedRules parsed = parseRuleFile(text);
  if (parsed.error)
    return *path + " line " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
  rules = std::move(parsed.rules);
  return std::nullopt;
}

bool isSameFile(int sourceFd, const std::string& result) {
  struct stat source;
  struct stat target;
  return ::fstat(sourceFd, &source) == 0 && ::stat(result.c_str(), &target) == 0 &&
         source.st_dev == target.st_dev && source.st_ino == target.st_ino;
}

Failure pump(Source in, int out, const RuleSet& rules, const std::string& source, const std::string& result) {
  StreamReplacer replacer(rules);
  std::string pending;
  ssize_t count;
  while ((count = in.read(replacer.inputSpace())) > 0) {
    replacer.commit(static_cast<std::size_t>(count), pending);
    // Whole blocks only, so that the result is written at aligned offsets,
    // which the page cache keeps in large pieces: a file written at odd
    // offsets takes twice as long to write and to delete.
    std::size_t blocks = pending.size() / kWriteBlock * kWriteBlock;
    if (!writeAll(out, std::string_view(pending).substr(0, blocks)))
      return failure("cannot write result file", result, errno);
    pending.erase(0, blocks);
  }
  if (count < 0) return failure("cannot read source file", source, errno);
  replacer.finish(pending);
  if (!writeAll(out, pending)) return failure("cannot write result file", result, errno);
  return std::nullopt;
}

// Opens the result empty. A file that is empty already (the scratch file a
// caller made for it) is not truncated: on ext4 a truncated file is written
// out to disk as it is closed, which would cost as much as the rewrite.
int openResult(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fd;
  struct stat info;
  bool empty = ::fstat(fd, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size == 0);
  if (empty || ::ftruncate(fd, 0) == 0) return fd;
  int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

Failure rewriteFile(const std::string& source, const std::string& result, const RuleSet& rules,
                    bool following) {
  if (following && ::fcntl(kGrowthDescriptor, F_GETFD) < 0)
    return std::string("/w needs descriptor 3 to tell when the source grows");
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return failure("cannot open source file", source, errno);
  if (isSameFile(in.get(), result)) return "source and result are the same file " + quoted(result);
  FileDescriptor out(openResult(result));
  if (out.get() < 0) return failure("cannot create result file", result, errno);
  Failure problem = pump({in.get(), following ? kGrowthDescriptor : -1}, out.get(), rules, source, result);
  if (!out.close() && !problem) problem = failure("cannot write result file", result, errno);
  if (problem) ::unlink(result.c_str());
  return problem;
}

struct Switches {
  bool following = false;
};

// The switches after the three names, each at most once; nothing when the
// command line is wrong.
std::optional<Switches> scanSwitches(const std::vector<std::string>& args) {
  if (args.size() < 3) return std::nullopt;
  Switches switches;
  bool silent = false;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool* seen = arg == "/w" || arg == "/W"   ? &switches.following
                 : arg == "/s" || arg == "/S" ? &silent
                                              : nullptr;
    if (seen == nullptr || *seen) return std::nullopt;
    *seen = true;
  }
  return switches;
}

}  // namespace

int runGlobal(const std::vector<std::string>& args, const std::string& rulesDirectory, std::string& message) {
  std::optional<Switches> switches = scanSwitches(args);
  if (!switches) {
    message = kUsage;
    return kExitUsage;
  }
  std::vector<ReplaceRule> rules;
  Failure problem = loadRules(args[2], rulesDirectory, rules);
  if (!problem) problem = rewriteFile(args[0], args[1], RuleSet(rules), switches->following);
  if (!problem) return 0;
  message = "global: " + *problem;
  return kExitFailure;
}

}  // namespace icaddlint::global
