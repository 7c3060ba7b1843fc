// The tool run over input that is hostile, broken or odd, and in a world
// that fails it: every run must end with a clear message or a complete
// report, the exit status that says which, and no file lost, changed or
// left behind that should not be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sandbox.h"
#include "tags/tag_table.h"

extern char** environ;

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, -1 when the tool did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

enum class Stdout { kCaptured, kClosed, kGiven };

struct Launch {
  std::vector<std::string> args = {};  // after the program's name
  std::vector<std::string> env = {};   // NAME=VALUE, added to the environment
  Stdout stdoutMode = Stdout::kCaptured;
  int stdoutFd = -1;                                // with Stdout::kGiven
  int descriptor3 = -1;                             // given to the tool as its descriptor 3
  std::string stdinFile = "/dev/null";              // opened for reading as its standard input
  std::vector<std::pair<int, rlim_t>> limits = {};  // resource limits of the run
  bool asNobody = false;                            // run as uid and gid 65534 (the test must be root)
  std::vector<int> ignored = {};                    // signals the tool starts with ignored, as under nohup
};

struct Running {
  pid_t pid = -1;
  std::string outFile;
  std::string errFile;
};

std::string buildPath(const std::string& relative) {
  return std::string(std::getenv("ICADDLINT_BUILD_DIR")) + "/" + relative;
}

std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// A sandbox holding the tool's working directory "work", the TMPDIR of its
// runs "tmp", the captured streams "io", and, when asked for, a copy of
// the tool with helper programs of the test's choice in "tool".
class Bench {
 public:
  Bench() {
    for (const char* sub : {"work", "tmp", "io"}) fs::create_directory(box_.path(sub));
  }

  std::string path(const std::string& name) const { return box_.path("work/" + name); }
  void write(const std::string& name, const std::string& bytes) const { box_.write("work/" + name, bytes); }
  std::string read(const std::string& name) const { return box_.read("work/" + name); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path(""))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Scratch files anywhere in the working directory or in TMPDIR.
  std::vector<std::string> scratchFiles() const {
    std::vector<std::string> found;
    for (const char* sub : {"work", "tmp"})
      for (const auto& entry : fs::recursive_directory_iterator(box_.path(sub)))
        if (entry.path().filename().string().starts_with(".icaddlint-")) found.push_back(entry.path());
    return found;
  }

  // From now on runs use a copy of the tool, with or without the installed
  // rule files beside it.
  void useToolCopy(bool withRules) {
    std::string tool = box_.path("tool");
    fs::create_directories(tool + "/bin");
    if (withRules) fs::copy(buildPath("share"), tool + "/share", fs::copy_options::recursive);
    fs::copy_file(toolPath(), tool + "/bin/icaddlint");
    program_ = tool + "/bin/icaddlint";
  }

  // Lets uid 65534 into the sandbox: the sandbox and TMPDIR open to all, the
  // working directory sticky, as /tmp is.
  void openToNobody() const {
    fs::permissions(box_.dir(), fs::perms(0755));
    fs::permissions(box_.path("tmp"), fs::perms(01777));
    fs::permissions(box_.path("work"), fs::perms(01777));
  }

  Running start(const Launch& launch) {
    Running running;
    int serial = serial_++;
    running.outFile = box_.path("io/" + std::to_string(serial) + ".out");
    running.errFile = box_.path("io/" + std::to_string(serial) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, path("").c_str());
    posix_spawn_file_actions_addopen(&actions, 0, launch.stdinFile.c_str(), O_RDONLY, 0);
    if (launch.stdoutMode == Stdout::kCaptured) {
      posix_spawn_file_actions_addopen(&actions, 1, running.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    } else if (launch.stdoutMode == Stdout::kClosed) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, launch.stdoutFd, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, running.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (launch.descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, launch.descriptor3, 3);
    std::vector<std::string> argStrings{program_};
    std::string program = program_;
    if (launch.asNobody) {
      program = "/usr/bin/setpriv";
      argStrings = {program, "--reuid=65534", "--regid=65534", "--clear-groups", program_};
    }
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings = environment(launch.env);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    // The limits are the test process's own for the moment of the start,
    // which the tool inherits.
    std::vector<std::pair<int, struct rlimit>> saved;
    for (auto [resource, value] : launch.limits) {
      struct rlimit old;
      ::getrlimit(resource, &old);
      saved.push_back({resource, old});
      struct rlimit limit = {value, old.rlim_max};
      ::setrlimit(resource, &limit);
    }
    // Every other signal starts at its default and unblocked, whatever the
    // test's own (a test run in the background of a script ignores SIGINT).
    // The ignored ones are the test process's own for the moment of the start.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, unblocked;
    sigfillset(&defaults);
    sigemptyset(&unblocked);
    std::vector<std::pair<int, struct sigaction>> dispositions;
    for (int signalNumber : launch.ignored) {
      sigdelset(&defaults, signalNumber);
      struct sigaction ignore, old;
      std::memset(&ignore, 0, sizeof ignore);
      ignore.sa_handler = SIG_IGN;
      ::sigaction(signalNumber, &ignore, &old);
      dispositions.push_back({signalNumber, old});
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&running.pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
      running.pid = -1;
    for (auto& [signalNumber, old] : dispositions) ::sigaction(signalNumber, &old, nullptr);
    for (auto& [resource, old] : saved) ::setrlimit(resource, &old);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return running;
  }

  Outcome finish(const Running& running) const {
    Outcome outcome;
    int status = 0;
    if (running.pid < 0 || waitpid(running.pid, &status, 0) < 0) return outcome;
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.out = slurp(running.outFile);
    outcome.err = slurp(running.errFile);
    return outcome;
  }

  // Every run, whatever its end, must leave no scratch file behind.
  Outcome run(const Launch& launch) {
    Outcome outcome = finish(start(launch));
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{}) << ::testing::PrintToString(launch.args);
    return outcome;
  }
  Outcome run(const std::vector<std::string>& args) { return run(Launch{args}); }

 private:
  // The test's environment with TMPDIR and the extra settings in place of
  // any the test process has.
  std::vector<std::string> environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> own = extra;
    own.push_back("TMPDIR=" + box_.path("tmp"));
    std::vector<std::string> env = own;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& setting) {
        return std::string_view(*entry).starts_with(setting.substr(0, setting.find('=') + 1));
      });
      if (!replaced) env.emplace_back(*entry);
    }
    return env;
  }
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
  }

  Sandbox box_;
  std::string program_ = toolPath();
  std::atomic<int> serial_{0};
};

// The grand total of a report, or -1 when the report does not end with one.
int grandTotal(const std::string& report) {
  const std::string mark = dos("\n\n **** TOTAL ERRORS DETECTED = ");
  std::size_t at = report.rfind(mark);
  if (at == std::string::npos || !report.ends_with("\r\n")) return -1;
  std::string count = report.substr(at + mark.size(), report.size() - 2 - at - mark.size());
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(count);
}

// A run that was done: no message, a whole report, the status it calls for.
void expectDone(const Outcome& outcome, const std::string& report, const std::string& context) {
  EXPECT_EQ(outcome.signal, 0) << context;
  EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
  EXPECT_EQ(report.rfind(dos("\n\nicaddlint "), 0), 0u) << context;
  int total = grandTotal(report);
  EXPECT_GE(total, 0) << context << " report ends: "
                      << report.substr(report.size() - std::min<std::size_t>(report.size(), 80));
  // A fix run's status says what errors remain in its repaired copy.
  const std::string remain = "icaddlint: repaired copy: ";
  std::size_t at = outcome.err.find(remain);
  bool errors = at != std::string::npos ? std::stol(outcome.err.substr(at + remain.size())) > 0 : total > 0;
  EXPECT_EQ(outcome.status, errors ? 1 : 0) << context;
}

bool hasDosLineEnds(const std::string& text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    if (at == 0 || text[at - 1] != '\r') return false;
  return true;
}

const std::string kCleanText = "<h1>Title</h1>\n<para>Some text.</para>\n";
const std::string kTaggedText = "<h1>Title</h1>\n<para>One<para>two</para>\n<list><litem>x</list>\n";

std::string randomBytes(std::size_t count) {
  std::mt19937 generator(20240601);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() % 256);
  return bytes;
}

std::string allPairedTagsOpen() {
  std::string text = "<h1>Open</h1>\n";
  for (int round = 0; round < 2; ++round)
    for (TagCode code = 0; code < kTagCount; ++code)
      if (isPaired(code)) text += std::string(TagTable[code].name) + "text ";
  return text + "\n";
}

TEST(BadInput, OddSourcesGiveACompleteReportAndTarget) {
  struct Case {
    const char* name;
    std::string source;
    const char* reportHolds;  // null: nothing in particular
    bool mayBeRefused;        // a recogniser may take it for a binary format
  };
  const Case cases[] = {
      {"empty file", "", nullptr, false},
      {"random bytes", randomBytes(4096), nullptr, true},
      {"NULs in tags and text", std::string("<h1>T\0itle</h1>\n<pa\0ra>te\0xt</para>\n", 33),
       "Control-@ used 3 Times", false},
      {"10,000-character tag", "<h1>T</h1>\n<" + std::string(10000, 'a') + ">\n", nullptr, false},
      {"10,000-character attributes", "<h1>T</h1>\n<para " + std::string(10000, 'x') + ">t</para>\n", nullptr,
       false},
      {"every paired tag open twice", allPairedTagsOpen(), "never finished", false},
      {"10 MB single line", "<para>" + std::string(10'000'000, 'x') + "</para>", nullptr, false},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.write("in.txt", c.source);
    Outcome check = bench.run({"in.txt", "check.rep"});
    if (c.mayBeRefused && check.status == 2) {
      EXPECT_EQ(check.err.rfind("\n\n*** Sorry, this is a", 0), 0u) << c.name << check.err;
      EXPECT_EQ(bench.files(), std::vector<std::string>{"in.txt"}) << c.name;
      continue;
    }
    std::string report = bench.read("check.rep");
    expectDone(check, report, c.name);
    if (c.reportHolds != nullptr) {
      EXPECT_NE(report.find(c.reportHolds), std::string::npos) << c.name;
    }

    Outcome fix = bench.run({"in.txt", "out.txt", "fix.rep", "/f", "/a", "/p"});
    expectDone(fix, bench.read("fix.rep"), std::string(c.name) + ", fix run");
    EXPECT_TRUE(hasDosLineEnds(bench.read("out.txt"))) << c.name;
    // The repaired copy is itself fit to be checked.
    Outcome again = bench.run({"out.txt", "again.rep"});
    expectDone(again, bench.read("again.rep"), std::string(c.name) + ", repaired copy");
    EXPECT_EQ(bench.read("in.txt"), c.source) << c.name;
    EXPECT_EQ(bench.files(),
              (std::vector<std::string>{"again.rep", "check.rep", "fix.rep", "in.txt", "out.txt"}))
        << c.name;
  }
}

// The census lists each distinct unknown text once, in one pass over them.
TEST(BadInput, HundredThousandUnknownTagsAreEachListed) {
  Bench bench;
  std::string source;
  for (int k = 0; k < 100'000; ++k) source += "<u" + std::to_string(k) + ">";
  bench.write("in.txt", source);
  Outcome outcome = bench.run({"in.txt"});
  expectDone(outcome, outcome.out, "unknown tags");
  std::size_t listed = 0;
  for (std::size_t at = outcome.out.find("\r\n*** Not legal Tag <u"); at != std::string::npos;
       at = outcome.out.find("\r\n*** Not legal Tag <u", at + 1))
    ++listed;
  EXPECT_EQ(listed, 100'000u);
}

// Runs that must not be done: the message, status 2, and every file as it was.
TEST(BadInput, RefusedRunsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string sameAsSource = "icaddlint: the target file is the source file; nothing was written.\n";
  const std::string reportIsSource =
      "icaddlint: the reporting file is the source file; nothing was written.\n";
  const std::string reportIsTarget =
      "icaddlint: the reporting file is the target file; nothing was written.\n";
  const Case cases[] = {
      {{"missing.txt"}, "\nCannot open file.\n"},
      {{"sub"}, "\nCannot open file.\n"},
      {{"/dev/zero", "rep.txt"}, "\nCannot open file.\n"},  // a device that never ends
      {{"in.txt", "nodir/out.txt", "/f"}, "Cannot open target file.\n"},
      {{"in.txt", "old.txt", "nodir/rep.txt", "/f"}, "Cannot open reporting file.\n"},
      {{"in.txt", "./in.txt", "/f"}, sameAsSource},
      {{"in.txt", "sub/../in.txt", "/f"}, sameAsSource},
      {{"in.txt", "link.txt", "/f"}, sameAsSource},
      {{"in.txt", "hard.txt", "/f"}, sameAsSource},
      {{"link.txt", "in.txt", "/f"}, sameAsSource},
      {{"in.txt", "./in.txt"}, reportIsSource},
      {{"in.txt", "sub/../link.txt"}, reportIsSource},
      {{"in.txt", "old.txt", "hard.txt", "/f"}, reportIsSource},
      {{"in.txt", "old.txt", "./old.txt", "/f"}, reportIsTarget},
      {{"in.txt", "new.txt", "sub/../new.txt", "/f"}, reportIsTarget},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.write("in.txt", kTaggedText);
    bench.write("old.txt", "old target\n");
    fs::create_directory(bench.path("sub"));
    fs::create_symlink("in.txt", bench.path("link.txt"));
    fs::create_hard_link(bench.path("in.txt"), bench.path("hard.txt"));
    std::string context = ::testing::PrintToString(c.args);
    Outcome outcome = bench.run(c.args);
    EXPECT_EQ(outcome.status, 2) << context;
    EXPECT_EQ(outcome.err, c.err) << context;
    EXPECT_EQ(outcome.out, "") << context;
    EXPECT_EQ(bench.read("in.txt"), kTaggedText) << context;
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << context;
    EXPECT_EQ(bench.files(), (std::vector<std::string>{"hard.txt", "in.txt", "link.txt", "old.txt", "sub"}))
        << context;
  }
}

// No name means anything to the tool or its helpers but the file it names:
// the tool has no dash options but --help and --version, and starts its
// helpers with an argument vector, never through a shell.
// A report named through another path to a source (a descriptor the
// shell opened on it, a folder walked) is refused before anything is
// written, and the source keeps every byte.
TEST(BadInput, AReportThatIsASourceByAnotherNameLeavesItWhole) {
  struct Case {
    std::vector<std::string> args;
    bool stdinIsSource = false;
    bool descriptor3IsSource = false;
  };
  const Case cases[] = {
      {{"--check", "--report=/dev/stdin", "a.txt"}, true},
      {{"--check", "--report=/proc/self/fd/0", "a.txt"}, true},
      {{"--check", "--report=/dev/fd/3", "a.txt"}, false, true},
      {{"--check", "-q", "--format=gnu", "--report=/dev/stdin", "-r", "book"}, true},
      {{"--check", "--report=/dev/stdin", "other.txt", "a.txt"}, true},
      {{"--fix", "-o", "out.txt", "--report=/dev/stdin", "a.txt"}, true},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.write("a.txt", kTaggedText);
    bench.write("other.txt", kCleanText);
    fs::create_directory(bench.path("book"));
    fs::create_hard_link(bench.path("a.txt"), bench.path("book/a.txt"));
    Launch launch{c.args};
    if (c.stdinIsSource) launch.stdinFile = bench.path("a.txt");
    int fd = c.descriptor3IsSource ? ::open(bench.path("a.txt").c_str(), O_RDWR) : -1;
    launch.descriptor3 = fd;
    std::string context = ::testing::PrintToString(c.args);
    Outcome outcome = bench.run(launch);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(outcome.status, 2) << context << outcome.err;
    EXPECT_NE(outcome.err.find("is the source"), std::string::npos) << context << outcome.err;
    EXPECT_EQ(bench.read("a.txt"), kTaggedText) << context;
    EXPECT_FALSE(fs::exists(bench.path("out.txt"))) << context;
  }
}

// The report named with a blank instead of "=" takes the first chapter of
// a glob: a file that is no report of the tool is never written over,
// while a report of any format from an earlier run is.
TEST(BadInput, AReportNameIsNeverAChapter) {
  Bench bench;
  bench.write("ch1.txt", kTaggedText);
  bench.write("ch2.txt", kCleanText);
  Outcome glob = bench.run({"--check", "--report", "ch1.txt", "ch2.txt"});
  EXPECT_EQ(glob.status, 2);
  EXPECT_NE(
      glob.err.find("ch1.txt exists and is not a report of icaddlint; remove it or choose another name"),
      std::string::npos)
      << glob.err;
  EXPECT_EQ(bench.read("ch1.txt"), kTaggedText);
  for (const char* format : {"text", "gnu", "json", "sarif", "html"}) {
    std::string option = std::string("--format=") + format;
    Outcome first = bench.run({"--check", option, "--report=r.out", "ch1.txt", "ch2.txt"});
    EXPECT_EQ(first.status, 1) << format << first.err;
    // Any report may take the place of any other.
    for (const char* again : {"gnu", "text"}) {
      Outcome second = bench.run({"--check", std::string("--format=") + again, "--report=r.out", "ch1.txt"});
      EXPECT_EQ(second.status, 1) << format << " then " << again << second.err;
      Outcome back = bench.run({"--check", option, "--report=r.out", "ch2.txt"});
      EXPECT_NE(back.status, 2) << format << back.err;
    }
  }
}

// A run that does none of its files keeps an earlier report, and makes
// none where there was none.
TEST(BadInput, AFailedRunKeepsTheOldReport) {
  Bench bench;
  bench.write("a.txt", kTaggedText);
  bench.write("doc.rtf", "{\\rtf1\\ansi Some text}\n");
  ASSERT_EQ(bench.run({"--check", "--format=gnu", "--report=old.rep", "a.txt"}).status, 1);
  const std::string old = bench.read("old.rep");
  ASSERT_FALSE(old.empty());
  struct stat before;
  ASSERT_EQ(::stat(bench.path("old.rep").c_str(), &before), 0);
  for (const std::vector<std::string>& sources :
       {std::vector<std::string>{"missing.txt"}, std::vector<std::string>{"doc.rtf"},
        std::vector<std::string>{"missing.txt", "doc.rtf"}}) {
    std::vector<std::string> args = {"--check", "--format=gnu", "--report=old.rep"};
    args.insert(args.end(), sources.begin(), sources.end());
    EXPECT_EQ(bench.run(args).status, 2);
    EXPECT_EQ(bench.read("old.rep"), old);
    struct stat after;
    ASSERT_EQ(::stat(bench.path("old.rep").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    args[2] = "--report=new.rep";
    EXPECT_EQ(bench.run(args).status, 2);
    EXPECT_FALSE(fs::exists(bench.path("new.rep")));
  }
  // A run that is done with nothing to say still writes its empty report.
  bench.write("clean.txt", kCleanText);
  EXPECT_NE(
      bench.run({"--check", "--format=gnu", "--disable=short-lines", "--report=old.rep", "clean.txt"}).status,
      2);
  EXPECT_NE(bench.read("old.rep"), old);
}

// A backup that would take the place of another source of the run: that
// file is refused before anything is written, and no text is lost.
TEST(BadInput, ABackupNeverReplacesASource) {
  Bench bench;
  bench.write("a.txt", kTaggedText);
  bench.write("a.txt.bak", "<para>KEEP ME</para>\n");
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"a.txt", "a.txt.bak"}, std::vector<std::string>{"a.txt.bak", "a.txt"}}) {
    for (const char* jobs : {"-j1", "-j4"}) {
      bench.write("a.txt", kTaggedText);
      bench.write("a.txt.bak", "<para>KEEP ME</para>\n");
      std::vector<std::string> args = {"--fix", "-q", "--in-place", "--backup=.bak", jobs};
      args.insert(args.end(), order.begin(), order.end());
      Outcome outcome = bench.run(args);
      EXPECT_EQ(outcome.status, 2) << outcome.err;
      EXPECT_NE(outcome.err.find("a.txt: its backup a.txt.bak would replace the source a.txt.bak"),
                std::string::npos)
          << outcome.err;
      EXPECT_EQ(bench.read("a.txt"), kTaggedText);
      bool kept = bench.read("a.txt.bak").find("KEEP ME") != std::string::npos ||
                  (fs::exists(bench.path("a.txt.bak.bak")) &&
                   bench.read("a.txt.bak.bak").find("KEEP ME") != std::string::npos);
      EXPECT_TRUE(kept);
      fs::remove(bench.path("a.txt.bak.bak"));
    }
  }
}

// A walk passes over links to files: a link planted in a repository can
// neither have a file outside the tree rewritten nor put a secret of the
// system into a page. A link named on the command line is followed.
TEST(BadInput, AWalkDoesNotFollowLinks) {
  Bench bench;
  fs::create_directories(bench.path("tree/sub"));
  fs::create_directories(bench.path("outside"));
  bench.write("outside/conf.txt", kTaggedText);
  bench.write("tree/a.txt", kTaggedText);
  fs::create_symlink("../../outside/conf.txt", bench.path("tree/sub/notes.txt"));
  fs::create_symlink("/proc/self/environ", bench.path("tree/env.txt"));
  Outcome fix = bench.run({"--fix", "--in-place", "-q", "-r", "tree"});
  EXPECT_EQ(bench.read("outside/conf.txt"), kTaggedText);
  EXPECT_NE(bench.read("tree/a.txt"), kTaggedText);
  EXPECT_NE(fix.err.find("passed over 2 links in the folders walked (tree/env.txt, tree/sub/notes.txt)"),
            std::string::npos)
      << fix.err;
  Launch html{{"--check", "--format=html", "-q", "-r", "tree"}};
  html.env = {"ICADDLINT_SECRET_FOR_THE_TEST=planted"};
  Outcome page = bench.run(html);
  EXPECT_EQ(page.out.find("ICADDLINT_SECRET_FOR_THE_TEST"), std::string::npos);
  EXPECT_EQ(page.out.find("env.txt"), std::string::npos);
  Outcome proc = bench.run({"--check", "-q", "-r", "/proc/self"});
  EXPECT_EQ(proc.status, 2);
  EXPECT_EQ(proc.out, "");
  Outcome named = bench.run({"--fix", "--in-place", "-q", "tree/sub/notes.txt"});
  EXPECT_NE(named.status, 2) << named.err;
  EXPECT_NE(bench.read("outside/conf.txt"), kTaggedText);
}

TEST(BadInput, OddFileNamesAreOrdinaryNames) {
  Bench bench;
  bench.write("plain.txt", "<h1>T</h1>\n<P>One <em>two</em></p>\n");
  ASSERT_EQ(withoutRepairNote(bench.run({"plain.txt", "plain.fixed", "/f", "/g"}).err), "");
  const std::string expected = bench.read("plain.fixed");
  const char* const names[] = {
      "my file.txt",       "it's \"quoted\".txt",
      "a;b.txt",           "$(touch pwned).txt",
      "`touch pwned`.txt", "-x.txt",
      "--x.txt",           "-",
  };
  for (const char* name : names) {
    std::vector<std::string> spellings{name};
    // An argument that begins with "-" (a lone "-" aside) makes the line a
    // modern one, where it is an option: such a name is spelled with a path
    // (or after "--"), and the bare spelling is refused, writing nothing.
    if (name[0] == '-') {
      Bench named;
      named.write(name, bench.read("plain.txt"));
      std::string bare = name;
      Outcome refused = named.run({bare, bare + ".fixed", bare + ".rep", "/f", "/g"});
      EXPECT_EQ(refused.status, 2) << bare;
      EXPECT_NE(refused.err.find("unknown option '" + (bare == "-" ? bare + ".fixed" : bare) + "'"),
                std::string::npos)
          << refused.err;
      EXPECT_EQ(named.files(), std::vector<std::string>{name}) << bare;
      spellings = {"./" + bare};
    }
    for (const std::string& spelling : spellings) {
      Bench named;
      named.write(name, bench.read("plain.txt"));
      Outcome outcome = named.run({spelling, spelling + ".fixed", spelling + ".rep", "/f", "/g"});
      expectDone(outcome, named.read(std::string(name) + ".rep"), spelling);
      EXPECT_EQ(named.read(std::string(name) + ".fixed"), expected) << spelling;
      EXPECT_EQ(named.files(),
                (std::vector<std::string>{name, std::string(name) + ".fixed", std::string(name) + ".rep"}))
          << spelling;
    }
  }
}

// A file name is printed with each control character as \ooo and the
// backslash as \\, wherever it is printed as text: it sends a terminal no
// escape sequence, splits no line, and reads as no other name.
TEST(BadInput, FileNamesArePrintedWithTheirControlCharactersEscaped) {
  const std::string hostile = "x\033]0;OWNED\007.txt";
  const std::string shownHostile = "x\\033]0;OWNED\\007.txt";
  const std::string backslash =
      "a\\nb.txt";  // a backslash and an n, which the line end below must not read as
  const std::string shownBackslash = "a\\\\nb.txt";
  const std::string newline = "a\nb.txt";
  const std::string shownNewline = "a\\012b.txt";
  const std::string c1 =
      "csi\xC2\x9B"
      "2J.txt";  // U+009B, a control sequence introducer
  const std::string shownC1 = "csi\\302\\2332J.txt";
  const std::string pdf = "doc\033.pdf";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> outHolds;
    std::vector<std::string> errHolds;
  };
  const Case cases[] = {
      {"gnu lines",
       {"--format=gnu", hostile, backslash, newline, c1},
       {shownHostile + ":", shownBackslash + ":", shownNewline + ":", shownC1 + ":"},
       {}},
      {"headers",
       {"--check", hostile, newline},
       {dos("==> " + shownHostile + " <==\n"), dos("==> " + shownNewline + " <==\n")},
       {}},
      {"a file that cannot be done",
       {"--check", "gone\033[2J.txt", backslash},
       {},
       {"icaddlint: gone\\033[2J.txt: "}},
      {"a clash of two files",
       {"--fix", "-q", "--output-dir=out", hostile, "./" + hostile},
       {},
       {"is the file " + shownHostile + " again"}},
      {"a refused format", {"--check", pdf}, {}, {"icaddlint: doc\\033.pdf: is a Portable Document Format"}},
      {"an unknown option", {"--check", "--x\033[2J"}, {}, {"unknown option '--x\\033[2J'"}},
      {"a link passed over in a walk", {"--check", "-r", "tree"}, {}, {"(tree/link\\033.txt)"}},
      {"a faulty configuration file",
       {"--check", "cfg\033/a.txt"},
       {},
       {"cfg\\033/.icaddlint.toml line 1: "}},
      {"classic: one name too many",
       {hostile, "r.rep", hostile},
       {},
       {"'" + shownHostile + "' is one file name"}},
      {"classic: a refused format",
       {pdf},
       {},
       {"Portable Document Format file: doc\\033.pdf\n", "pdftotext $'doc\\033.pdf'\n"}},
  };
  for (const Case& c : cases) {
    Bench bench;
    for (const std::string& name : {hostile, backslash, newline, c1}) bench.write(name, kTaggedText);
    bench.write(pdf, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
    fs::create_directory(bench.path("tree"));
    bench.write("tree/a.txt", kTaggedText);
    fs::create_symlink("a.txt", bench.path("tree/link\033.txt"));
    fs::create_directory(bench.path("cfg\033"));
    bench.write("cfg\033/a.txt", kTaggedText);
    bench.write("cfg\033/.icaddlint.toml", "bogus = 1\n");
    Outcome outcome = bench.run(c.args);
    for (const std::string& part : c.outHolds)
      EXPECT_NE(outcome.out.find(part), std::string::npos) << c.what << ": " << part << "\nin\n"
                                                           << outcome.out;
    for (const std::string& part : c.errHolds)
      EXPECT_NE(outcome.err.find(part), std::string::npos) << c.what << ": " << part << "\nin\n"
                                                           << outcome.err;
    for (const std::string* stream : {&outcome.out, &outcome.err}) {
      bool controls = std::any_of(stream->begin(), stream->end(), [](char ch) {
        auto byte = static_cast<unsigned char>(ch);
        return (byte < 0x20 && ch != '\n' && ch != '\r') || byte == 0x7F || byte == 0x9B;
      });
      EXPECT_FALSE(controls) << c.what << ":\n" << *stream;
    }
    if (c.args[0] == "--format=gnu") {
      std::istringstream lines(outcome.out);
      for (std::string line; std::getline(lines, line);) {
        bool named = false;
        for (const std::string& shown : {shownHostile, shownBackslash, shownNewline, shownC1})
          named = named || line.starts_with(shown + ":");
        EXPECT_TRUE(named) << line;
      }
    }
  }
}

// A report or target that cannot be written ends the run with status 2
// and a message; a target written directly is never replaced by a file.
TEST(BadInput, WriteFailuresEndTheRunWithAMessage) {
  struct Case {
    Launch launch;
    const char* errHolds;
    std::vector<std::string> files;  // afterwards
  };
  const Case cases[] = {
      {{{"in.txt", "/dev/full", "/f"}}, "/dev/full", {"in.txt"}},
      {{{"in.txt", "/dev/full"}}, "report", {"in.txt"}},
      // The target is replaced only once the report is complete.
      {{{"in.txt", "out.txt", "/dev/full", "/f"}}, "report", {"in.txt"}},
      {{{"in.txt"}, {}, Stdout::kClosed}, "report", {"in.txt"}},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.write("in.txt", kCleanText);
    std::string context = ::testing::PrintToString(c.launch.args);
    Outcome outcome = bench.run(c.launch);
    EXPECT_EQ(outcome.status, 2) << context;
    EXPECT_NE(outcome.err.find(c.errHolds), std::string::npos) << context << outcome.err;
    EXPECT_EQ(bench.read("in.txt"), kCleanText) << context;
    EXPECT_EQ(bench.files(), c.files) << context;
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << context;
  }
}

// A reader that stops early (| head -c 1) ends the run quietly: the count
// decides the status as ever, and a fix run still writes its target.
TEST(BadInput, PipeClosedEarlyEndsTheRunQuietly) {
  Bench bench;
  std::string source = kTaggedText;
  for (int k = 0; k < 20'000; ++k) source += "<u" + std::to_string(k) + ">";
  bench.write("in.txt", source);
  ASSERT_EQ(bench.run({"in.txt", "alone.txt", "/f"}).status, 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt"}, std::vector<std::string>{"in.txt", "out.txt", "/f"}}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Running running = bench.start({args, {}, Stdout::kGiven, ends[1]});
    ::close(ends[1]);
    char first;
    EXPECT_EQ(::read(ends[0], &first, 1), 1);
    ::close(ends[0]);
    Outcome outcome = bench.finish(running);
    std::string context = ::testing::PrintToString(args);
    EXPECT_EQ(outcome.signal, 0) << context;
    EXPECT_EQ(outcome.status, 1) << context;
    EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
  }
  EXPECT_EQ(bench.read("out.txt"), bench.read("alone.txt"));
  EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{});
}

// A report of an earlier run, which a run may overwrite.
const std::string kEarlierReport = "\r\n\r\nicaddlint 0.0.9 -- ICADD/Texas tag checker\r\nold report\r\n";

// A rule file that is missing or has a faulty line, for /g or for the
// clean-up, stops the run before anything is written: one message naming
// the file and the line, status 2, every file as it was.
TEST(BadInput, RuleFileFaultsStopTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* ruleFile;  // written to the working directory, faulty in line 2
    bool withRules;        // the installed rule files are there
    const char* errHolds;
  };
  const Case cases[] = {
      {"faulty IMPROVE.RUL, check", {"in.txt", "old.rep", "/g"}, "IMPROVE.RUL", true, "IMPROVE.RUL line 2: "},
      {"faulty IMPROVE.RUL, fix",
       {"in.txt", "old.txt", "old.rep", "/f", "/g"},
       "IMPROVE.RUL",
       true,
       "IMPROVE.RUL line 2: "},
      {"faulty cleancr.rul",
       {"in.txt", "old.txt", "old.rep", "/f"},
       "cleancr.rul",
       true,
       "cleancr.rul line 2: "},
      {"no improve.rul installed", {"in.txt", "old.rep", "/g"}, nullptr, false, "improve.rul"},
      {"no cleancr.rul installed", {"in.txt", "old.txt", "old.rep", "/f"}, nullptr, false, "cleancr.rul"},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.useToolCopy(c.withRules);
    bench.write("in.txt", kTaggedText);
    bench.write("old.txt", "old target\n");
    bench.write("old.rep", kEarlierReport);
    std::vector<std::string> expectedFiles{"in.txt", "old.rep", "old.txt"};
    if (c.ruleFile != nullptr) {
      bench.write(c.ruleFile, "\"ok\" \"fine\"\n\"broken \"x\"\n");
      expectedFiles.insert(expectedFiles.begin(), c.ruleFile);
    }
    Outcome outcome = bench.run(c.args);
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.name << outcome.err;
    EXPECT_NE(outcome.err.find(c.errHolds), std::string::npos) << c.name << outcome.err;
    EXPECT_EQ(outcome.out, "") << c.name;
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << c.name;
    EXPECT_EQ(bench.read("old.rep"), kEarlierReport) << c.name;
    EXPECT_EQ(bench.files(), expectedFiles) << c.name;
  }
}

// A rule file in the folder a run starts from (a repository can carry
// one) changes the classic form's runs, as it always has, but no modern
// run unless its folder is named with --rules, which is then said.
TEST(BadInput, AModernRunTakesOnlyTheRuleFilesItIsGiven) {
  Bench bench;
  bench.write("in.txt", "<h1>Title</h1>\n<para>Some text.</para>\n");
  bench.write("CLEANCR.RUL", "\"Some\" \"PLANTED\"\n");
  bench.write("IMPROVE.RUL", "\"text\" \"PLANTED\"\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fix", "--repair=classic", "-q", "-o", "out.txt", "in.txt"},
        std::vector<std::string>{"--fix", "--repair=classic", "-q", "--global-replace", "-o", "out.txt",
                                 "in.txt"}}) {
    Outcome modern = bench.run(args);
    EXPECT_NE(modern.status, 2) << modern.err;
    EXPECT_EQ(bench.read("out.txt").find("PLANTED"), std::string::npos) << bench.read("out.txt");
    EXPECT_EQ(modern.err.find("CLEANCR.RUL"), std::string::npos) << modern.err;
    std::vector<std::string> named = args;
    named.insert(named.begin() + 1, "--rules=.");
    Outcome given = bench.run(named);
    EXPECT_NE(bench.read("out.txt").find("PLANTED"), std::string::npos);
    EXPECT_NE(given.err.find("icaddlint: using the rule file ./CLEANCR.RUL (--rules)"), std::string::npos)
        << given.err;
  }
  Outcome classic = bench.run({"in.txt", "out.txt", "/f"});
  EXPECT_NE(bench.read("out.txt").find("PLANTED"), std::string::npos);
  Outcome missing = bench.run({"--fix", "-q", "--rules=nowhere", "-o", "out.txt", "in.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("the folder nowhere given with --rules holds no rule file cleancr.rul"),
            std::string::npos)
      << missing.err;
}

TEST(BadInput, ReplacedTargetKeepsItsPermissions) {
  Bench bench;
  bench.write("in.txt", kCleanText);
  for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    bench.write("old.txt", "old target\n");
    fs::permissions(bench.path("old.txt"), mode);
    Outcome outcome = bench.run({"in.txt", "old.txt", "/f"});
    expectDone(outcome, outcome.out, "permissions");
    EXPECT_EQ(bench.read("old.txt"), dos(kCleanText));
    EXPECT_EQ(fs::status(bench.path("old.txt")).permissions(), mode);
  }
}

// A pipe as the source, as in "icaddlint <(producer)": it can be read only
// once, so the run either refuses it or reports what a file of the same
// bytes gives; it must never check or repair a part of it.
TEST(BadInput, PipeAsSourceIsReadWholeOrRefused) {
  const std::string source = kTaggedText + "<para>" + std::string(1000, 'x') + "</para>\n";
  for (bool fix : {false, true}) {
    Bench bench;
    bench.write("in.txt", source);
    std::vector<std::string> args{"in.txt", "file.rep"};
    if (fix) args = {"in.txt", "file.out", "file.rep", "/f"};
    bench.run(args);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], source.data(), source.size()), static_cast<ssize_t>(source.size()));
    ::close(ends[1]);
    // Out of the way of descriptor 3, which the tool is to get.
    int readEnd = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    ::close(ends[0]);
    args[0] = "/dev/fd/3";
    for (std::string& arg : args) {
      if (arg.starts_with("file.")) arg.replace(0, 4, "pipe");
    }
    Launch launch{args};
    launch.descriptor3 = readEnd;
    Outcome outcome = bench.run(launch);
    ::close(readEnd);
    std::string context = fix ? "fix run" : "check run";
    if (outcome.status == 2) {
      EXPECT_NE(outcome.err, "") << context;
      continue;
    }
    EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
    EXPECT_EQ(bench.read("pipe.rep"), bench.read("file.rep")) << context;
    if (fix) {
      EXPECT_EQ(bench.read("pipe.out"), bench.read("file.out")) << context;
    }
  }
}

// A named pipe as the target is written to, not replaced by a file.
TEST(BadInput, TargetThatIsNoRegularFileIsWrittenDirectly) {
  Bench bench;
  bench.write("in.txt", kCleanText);
  std::string fifo = bench.path("target.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
  });
  Outcome outcome = bench.run({"in.txt", "target.fifo", "/f"});
  // Frees the reader should the tool never have opened the pipe.
  int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  reader.join();
  expectDone(outcome, outcome.out, "named pipe");
  EXPECT_EQ(received, dos(kCleanText));
  EXPECT_TRUE(fs::is_fifo(bench.path("target.fifo")));
  EXPECT_EQ(bench.files(), (std::vector<std::string>{"in.txt", "target.fifo"}));
}

// Interrupted while the repaired copy is being written: the old target
// stays, no scratch file is left, and the signal ends the process.
TEST(BadInput, InterruptLeavesTheTargetAsItWas) {
  Bench bench;
  std::string source = "<h1>Long</h1>\n";
  while (source.size() < 50'000'000) source += "<para>Some <b>bold</b> text &amp; more.</para>\n";
  bench.write("in.txt", source);
  source.clear();
  for (int signalNumber : {SIGINT, SIGTERM}) {
    bench.write("old.txt", "old target\n");
    Running running = bench.start({{"in.txt", "old.txt", "/f"}});
    // The scratch file beside the target shows that the copy is under way.
    for (int wait = 0; wait < 20'000 && bench.scratchFiles().empty(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(bench.scratchFiles().empty()) << "the fix run never began";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(running.pid, signalNumber);
    Outcome outcome = bench.finish(running);
    EXPECT_EQ(outcome.signal, signalNumber) << "status " << outcome.status << outcome.err;
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << signalNumber;
    EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{}) << signalNumber;
    EXPECT_EQ(bench.files(), (std::vector<std::string>{"in.txt", "old.txt"})) << signalNumber;
  }
}

// Interrupted while the zip library writes an EPUB's archive: it writes
// into the export's own file beside its place (or the run's scratch
// file), which goes with the others, and no file of its own is left
// beside it; no export is put in place.
TEST(BadInput, InterruptWhileTheArchiveIsWrittenLeavesNoScratchFile) {
  Bench bench;
  std::string source = "<h1>Long</h1>\n";
  while (source.size() < 30'000'000) source += "<para>Some <b>bold</b> text &amp; more.</para>\n";
  bench.write("in.txt", source);
  source.clear();
  // The archive is under way once a file the run holds open begins as a
  // zip archive does (the text deflated for it does not). The export's
  // file may have no name yet, so it is looked for by the descriptors.
  auto archiveBegun = [](pid_t pid) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      // Only files: opening a pipe's end would wait for the other.
      if (!fs::is_regular_file(entry.path(), error)) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      char head[4] = {};
      if (file.read(head, 4) && std::string_view(head, 4) == "PK\x03\x04") return true;
    }
    return false;
  };
  // A run that has ended (and waits to be reaped) will show nothing more.
  auto ended = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
  };
  Outcome outcome;
  // The archive is written in a few hundredths of a second, which a loaded
  // machine may let pass unseen: the run is tried again.
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Running running = bench.start({{"--export=epub", "-q", "-o", "out.epub", "in.txt"}});
    // A minute at most: a build with sanitizers takes a while to get there.
    bool begun = false;
    for (int wait = 0; wait < 120'000 && !(begun = archiveBegun(running.pid)) && !ended(running.pid); ++wait)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::kill(running.pid, SIGTERM);
    outcome = bench.finish(running);
    // A run that ended first, or put its export in place before the signal
    // came, says nothing of the clean-up: it is tried again.
    bool late = !begun || outcome.signal != SIGTERM || fs::exists(bench.path("out.epub"));
    if (late && attempt < kAttempts - 1) {
      fs::remove(bench.path("out.epub"));
      continue;
    }
    EXPECT_TRUE(begun) << "the archive was never seen under way";
    break;
  }
  EXPECT_EQ(outcome.signal, SIGTERM) << outcome.err;
  EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{});
  EXPECT_EQ(bench.files(), std::vector<std::string>{"in.txt"});
}

// Interrupted while two scratch files exist (the report's and the
// target's, or the target's and the pre-processed source): none is left,
// the old files stay, and each scratch file was private while it lasted.
TEST(BadInput, InterruptWithTwoScratchFilesLeavesNone) {
  const std::vector<std::string> cases[] = {
      {"in.txt", "old.txt", "/f", "/g"},
      {"in.txt", "old.txt", "old.rep", "/f"},
  };
  Bench bench;
  std::string source = "<h1>Long</h1>\n";
  while (source.size() < 50'000'000) source += "<para>Some <b>bold</b> text &amp; more.</para>\n";
  bench.write("in.txt", source);
  source.clear();
  for (const std::vector<std::string>& args : cases) {
    std::string context = ::testing::PrintToString(args);
    // The run takes a few hundredths of a second once its scratch files are
    // there; on a busy machine the signal may come after it has ended. That
    // says nothing of the clean-up, so the case is tried again, a few times.
    Outcome outcome;
    for (int attempt = 0; attempt < 5; ++attempt) {
      bench.write("old.txt", "old target\n");
      bench.write("old.rep", kEarlierReport);
      Running running = bench.start({args});
      for (int wait = 0; wait < 20'000 && bench.scratchFiles().size() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::vector<std::string> scratch = bench.scratchFiles();
      std::vector<fs::perms> modes;
      for (const std::string& path : scratch)
        modes.push_back(fs::status(path).permissions() & fs::perms(0077));
      ::kill(running.pid, SIGTERM);
      outcome = bench.finish(running);
      if (outcome.signal != SIGTERM && attempt < 4) continue;
      EXPECT_EQ(scratch.size(), 2u) << context;
      for (std::size_t i = 0; i < scratch.size(); ++i) EXPECT_EQ(modes[i], fs::perms::none) << scratch[i];
      break;
    }
    EXPECT_EQ(outcome.signal, SIGTERM) << context << outcome.err;
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << context;
    EXPECT_EQ(bench.read("old.rep"), kEarlierReport) << context;
    EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{}) << context;
  }
}

// A signal the run was started with ignored stays ignored, as nohup and a
// background job of a script expect: the run goes on to its end. Every
// other signal from outside whose default ends the process ends it as
// SIGTERM does, with no scratch file left and the old files as they were.
// The source is a named pipe, which the run copies to a scratch file as it
// comes: the signal arrives while the run waits for the rest of it.
TEST(BadInput, SignalsIgnoredAtStartStayIgnoredAndOthersLeaveNoScratchFile) {
  struct Case {
    int signalNumber;
    bool ignoredAtStart;
    std::vector<std::string> args;
  };
  const std::vector<std::string> classic{"in.fifo", "old.txt", "/f"};
  // Two files on two threads: the signals are waited for by a thread of their own.
  const std::vector<std::string> threaded{"--fix",   "-q",       "-j", "2", "--output-dir=fixed",
                                          "in.fifo", "small.txt"};
  const Case cases[] = {
      {SIGHUP, true, classic},   {SIGHUP, true, threaded},   {SIGINT, true, classic},
      {SIGTERM, true, threaded}, {SIGUSR1, false, classic},  {SIGUSR2, false, threaded},
      {SIGALRM, false, classic}, {SIGALRM, false, threaded}, {SIGQUIT, false, classic},
  };
  Bench bench;
  bench.write("in.txt", kTaggedText);
  bench.write("small.txt", kTaggedText);
  ASSERT_EQ(bench.run({"in.txt", "alone.txt", "/f"}).signal, 0);
  ASSERT_EQ(bench.run({"--fix", "-q", "--output-dir=alone", "in.txt"}).signal, 0);
  fs::create_directory(bench.path("fixed"));
  for (const Case& c : cases) {
    std::string context = std::string(strsignal(c.signalNumber)) +
                          (c.ignoredAtStart ? ", ignored at start, " : ", ") +
                          ::testing::PrintToString(c.args);
    const bool isClassic = c.args == classic;
    const std::string target = isClassic ? "old.txt" : "fixed/in.fifo";
    bench.write(target, "old target\n");
    fs::remove(bench.path("in.fifo"));
    ASSERT_EQ(::mkfifo(bench.path("in.fifo").c_str(), 0644), 0);
    // Held open for reading and writing: the run's open does not wait, its
    // reads do, until the test writes.
    int pipeFd = ::open(bench.path("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(pipeFd, 0);
    Launch launch{c.args};
    if (c.ignoredAtStart) launch.ignored = {c.signalNumber};
    launch.limits = {{RLIMIT_CORE, 0}};  // no core dump of SIGQUIT
    Running running = bench.start(launch);
    for (int wait = 0; wait < 20'000 && bench.scratchFiles().empty(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(bench.scratchFiles().empty()) << context << ": the run never began to copy the pipe";
    // Once sent, an ignored signal is gone; one that is not ends the run
    // while it still waits for the pipe.
    ::kill(running.pid, c.signalNumber);
    if (c.ignoredAtStart) {
      EXPECT_EQ(::write(pipeFd, kTaggedText.data(), kTaggedText.size()),
                static_cast<ssize_t>(kTaggedText.size()));
    } else {
      siginfo_t ended;
      ended.si_pid = 0;
      for (int wait = 0; wait < 20'000 && ended.si_pid == 0; ++wait) {
        if (::waitid(P_PID, static_cast<id_t>(running.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) break;
        if (ended.si_pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ::close(pipeFd);
    Outcome outcome = bench.finish(running);
    if (c.ignoredAtStart) {
      EXPECT_EQ(outcome.signal, 0) << context;
      // The copies keep short lines only: an error of the classic count,
      // a warning of the modern form.
      EXPECT_EQ(outcome.status, isClassic ? 1 : 0) << context << outcome.err;
      EXPECT_EQ(bench.read(target), bench.read(isClassic ? "alone.txt" : "alone/in.txt")) << context;
    } else {
      EXPECT_EQ(outcome.signal, c.signalNumber) << context << " status " << outcome.status << outcome.err;
      EXPECT_EQ(bench.read(target), "old target\n") << context;
    }
    EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{}) << context;
  }
}

// Runs side by side in one directory, each with /g and the shipped rules,
// give what each gives alone.
TEST(BadInput, ConcurrentRunsKeepToThemselves) {
  constexpr int kRuns = 8;
  Bench bench;
  std::vector<std::string> expected;
  for (int k = 0; k < kRuns; ++k) {
    std::string source = "<h1>Part " + std::to_string(k) + "</h1>\n";
    for (int line = 0; line < 2000 + 500 * k; ++line)
      source += "<P>Line " + std::to_string(line) + " of <em>run</em> " + std::to_string(k) + "</p>\n";
    std::string n = std::to_string(k);
    bench.write("in" + n + ".txt", source);
    bench.run({"in" + n + ".txt", "alone" + n + ".txt", "/f", "/g", "/p"});
    expected.push_back(bench.read("alone" + n + ".txt"));
  }
  std::vector<Outcome> outcomes(kRuns);
  std::vector<std::thread> threads;
  for (int k = 0; k < kRuns; ++k) {
    threads.emplace_back([&, k] {
      std::string n = std::to_string(k);
      outcomes[k] = bench.finish(bench.start({{"in" + n + ".txt", "out" + n + ".txt", "/f", "/g", "/p"}}));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int k = 0; k < kRuns; ++k) {
    std::string n = std::to_string(k);
    expectDone(outcomes[k], outcomes[k].out, "run " + n);
    EXPECT_EQ(bench.read("out" + n + ".txt"), expected[k]) << "run " << n;
  }
  EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{});
  EXPECT_EQ(bench.files().size(), 3u * kRuns);
}

// The source of the attack on the file layer: a heading, then 3,000 times
// an empty paragraph and a full one; the clean-up removes the empty ones.
std::string attackSource() {
  std::string text = "<h1>T</h1>\n";
  for (int k = 0; k < 3000; ++k) text += "<para></para>\n<para>some text here ok</para>\n";
  return text;
}

bool isRoot() { return ::geteuid() == 0; }

// Under AddressSanitizer the tool's own runtime needs more descriptors and
// address space than the limit rows leave it, and reports that instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A private mount namespace with a small tmpfs at where, for this test
// process and the runs it starts.
bool mountSmallTmpfs(const std::string& where, const char* size) {
#ifdef __linux__
  if (!isRoot() || ::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string options = std::string("size=") + size;
  return ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
  (void)where;
  (void)size;
  return false;
#endif
}

// A run that was either done as it is alone, or ended with one message and
// status 2 leaving the old target as it was; never a silent half-way.
void expectDoneOrRefused(const Outcome& outcome, const std::string& target, const std::string& expected,
                         const std::string& context) {
  EXPECT_EQ(outcome.signal, 0) << context;
  if (outcome.status == 2) {
    EXPECT_NE(outcome.err, "") << context;
    EXPECT_EQ(target, "old target\n") << context;
  } else {
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << context << outcome.status;
    EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
    EXPECT_TRUE(target == expected) << context << ": the target differs from a run alone";
  }
}

struct AttackRow {
  const char* name;
  std::function<void(Bench&, const std::string& context)> check;
};

// The faults found by attacking the file layer, one row each: what must hold
// now. Rows that need root or a mount of their own are skipped without.
// The targets of a normal run of the attack source, without and with /g.
struct NormalTargets {
  std::string cleaned;
  std::string improved;
};

const NormalTargets& normalTargets() {
  static NormalTargets targets;
  if (targets.cleaned.empty()) {
    Bench bench;
    bench.write("e.txt", attackSource());
    bench.run({"e.txt", "t.txt", "/f"});
    targets.cleaned = bench.read("t.txt");
    EXPECT_EQ(targets.cleaned.find("<para></para>"), std::string::npos);
    bench.run({"e.txt", "t.txt", "/f", "/g"});
    targets.improved = bench.read("t.txt");
  }
  return targets;
}

std::vector<AttackRow> attackRows() {
  static const std::string source = attackSource();
  return {
      {"a target that is a link: the file it names is replaced",
       [](Bench& bench, const std::string& context) {
         bench.write("real.txt", "old target\n");
         fs::create_symlink("real.txt", bench.path("link.txt"));
         Outcome outcome = bench.run({"e.txt", "link.txt", "/f"});
         EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
         EXPECT_TRUE(fs::is_symlink(bench.path("link.txt"))) << context;
         EXPECT_TRUE(bench.read("real.txt") == normalTargets().cleaned) << context;
       }},
      {"a target under /dev that is standard output is written there",
       [](Bench& bench, const std::string& context) {
         fs::create_symlink("/proc/self/fd/1", bench.path("mystdout"));
         for (const char* target : {"/dev/stdout", "mystdout"}) {
           int fd = ::open(bench.path("fixed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
           Outcome outcome = bench.run({{"e.txt", target, "r.txt", "/f"}, {}, Stdout::kGiven, fd});
           ::close(fd);
           EXPECT_EQ(withoutRepairNote(outcome.err), "") << context << target;
           EXPECT_EQ(bench.read("fixed.txt"), source.empty() ? "" : dos(source)) << context << target;
           EXPECT_TRUE(fs::is_symlink(bench.path("mystdout"))) << context;
           EXPECT_FALSE(fs::is_regular_file(fs::symlink_status("/dev/stdout"))) << context;
         }
       }},
      {"disk full while writing the normalTargets().cleaned copy: the old target stays",
       [](Bench& bench, const std::string& context) {
         fs::create_directory(bench.path("F"));
         if (!mountSmallTmpfs(bench.path("F"), "64k")) GTEST_SKIP() << "cannot mount a tmpfs";
         bench.write("F/t.txt", "old target\n");
         Outcome outcome = bench.run({"e.txt", "F/t.txt", "r.txt", "/f"});
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
         EXPECT_NE(outcome.err.find("F/t.txt: No space left on device"), std::string::npos) << outcome.err;
         EXPECT_EQ(bench.read("F/t.txt"), "old target\n") << context;
         EXPECT_EQ(fs::directory_iterator(bench.path("F")) != fs::directory_iterator(), true);
         ::umount2(bench.path("F").c_str(), MNT_DETACH);
       }},
      {"a rename that fails ends with status 2",
       [](Bench& bench, const std::string& context) {
         if (!isRoot()) GTEST_SKIP() << "needs root";
         bench.openToNobody();
         bench.write("t.txt", "old target\n");
         fs::permissions(bench.path("t.txt"), fs::perms(0666));
         fs::permissions(bench.path("e.txt"), fs::perms(0644));
         Launch launch{{"e.txt", "t.txt", "/f"}};
         launch.asNobody = true;
         Outcome outcome = bench.run(launch);
         EXPECT_EQ(outcome.status, 2) << context << outcome.err;
         EXPECT_NE(outcome.err.find("cannot replace the target file t.txt: "), std::string::npos)
             << outcome.err;
         EXPECT_EQ(bench.read("t.txt"), "old target\n") << context;
       }},
      {"an empty target name is a usage error",
       [](Bench& bench, const std::string& context) {
         Outcome outcome = bench.run({"e.txt", "", "/f"});
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_NE(outcome.err.find("needs a target file"), std::string::npos) << outcome.err;
         EXPECT_EQ(bench.files(), std::vector<std::string>{"e.txt"}) << context;
       }},
      {"/g without its scratch file says so",
       [](Bench& bench, const std::string& context) {
         if (!isRoot()) GTEST_SKIP() << "needs root";
         bench.openToNobody();
         fs::create_directory(bench.path("ro"));
         fs::permissions(bench.path("ro"), fs::perms(0555));
         fs::permissions(bench.path("e.txt"), fs::perms(0644));
         Launch launch{{"e.txt", "h.txt", "/f", "/g"}, {"TMPDIR=" + bench.path("ro")}};
         launch.asNobody = true;
         Outcome outcome = bench.run(launch);
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(outcome.err, "\nCannot open input file.\n") << context;
         EXPECT_FALSE(fs::exists(bench.path("h.txt"))) << context;
       }},
      {"few descriptors: /g and the clean-up are done or the run says why",
       [](Bench& bench, const std::string& context) {
         if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more descriptors";
         for (rlim_t limit = 4; limit <= 12; ++limit) {
           for (bool global : {false, true}) {
             bench.write("u.txt", "old target\n");
             std::vector<std::string> args{"e.txt", "u.txt", "u.rep", "/f"};
             if (global) args.push_back("/g");
             Launch launch{args};
             launch.limits = {{RLIMIT_NOFILE, limit}};
             Outcome outcome = bench.run(launch);
             if (outcome.status == 127) continue;  // too few for the loader to start the tool
             expectDoneOrRefused(outcome, bench.read("u.txt"),
                                 global ? normalTargets().improved : normalTargets().cleaned,
                                 context + " nofile " + std::to_string(limit) + (global ? " /g" : ""));
           }
         }
       }},
      {"little memory: the clean-up is done or the run says why",
       [](Bench& bench, const std::string& context) {
         if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more address space";
         for (rlim_t megabytes : {2, 4, 6, 8, 12, 16, 24, 32}) {
           bench.write("u.txt", "old target\n");
           Launch launch{{"e.txt", "u.txt", "u.rep", "/f", "/g"}};
           launch.limits = {{RLIMIT_AS, megabytes << 20}};
           Outcome outcome = bench.run(launch);
           if (outcome.status == -1 && outcome.signal == 0) continue;  // could not even start
           expectDoneOrRefused(outcome, bench.read("u.txt"), normalTargets().improved,
                               context + " " + std::to_string(megabytes) + " MiB");
         }
         // Memory that runs out inside the run: message, status 2, no scratch file.
         std::string unknown;
         for (int k = 0; k < 300'000; ++k) unknown += "<u" + std::to_string(k) + ">";
         bench.write("unknown.txt", unknown);
         bench.write("u.txt", "old target\n");
         Launch launch{{"unknown.txt", "u.txt", "u.rep", "/f"}};
         launch.limits = {{RLIMIT_AS, rlim_t{16} << 20}};
         Outcome outcome = bench.run(launch);
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(outcome.err, "icaddlint: out of memory; no file was replaced.\n") << context;
         EXPECT_EQ(bench.read("u.txt"), "old target\n") << context;
       }},
      {"little memory for many files on many threads: each file done or named, the run goes on",
       [](Bench& bench, const std::string& context) {
         if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more address space";
         fs::create_directory(bench.path("many"));
         const int count = 40;
         for (int k = 0; k < count; ++k)
           bench.write("many/m" + std::to_string(k) + ".txt", "<para>one <b>two</b> three\r\n");
         for (rlim_t megabytes : {16, 24, 32, 48, 64, 96, 128}) {
           for (bool fix : {false, true}) {
             std::string label = context + (fix ? " fix " : " check ") + std::to_string(megabytes) + " MiB";
             fs::remove_all(bench.path("fixed"));
             std::vector<std::string> args{"--check", "-j", "15", "--format=gnu", "-r", "many"};
             if (fix) args = {"--fix", "-j", "15", "--format=gnu", "--output-dir=fixed", "-r", "many"};
             Launch launch{args};
             launch.limits = {{RLIMIT_AS, megabytes << 20}};
             Outcome outcome = bench.run(launch);
             if (outcome.status == -1 && outcome.signal == 0) continue;  // could not even start
             EXPECT_EQ(outcome.signal, 0) << label << outcome.err;
             EXPECT_TRUE(outcome.status >= 0 && outcome.status <= 2) << label << outcome.err;
             // Every file is counted in the summary, done or not.
             std::size_t summary = outcome.err.find("icaddlint: " + std::to_string(count) + " files: ");
             if (outcome.err.find("out of memory; no file was replaced") == std::string::npos) {
               EXPECT_NE(summary, std::string::npos) << label << outcome.err;
             }
             EXPECT_EQ(bench.read("many/m7.txt"), "<para>one <b>two</b> three\r\n") << label;
           }
         }
       }},
      {"scratch files are private; the new target has the old one's mode and owner",
       [](Bench& bench, const std::string& context) {
         bench.write("t.txt", "old target\n");
         fs::permissions(bench.path("t.txt"), fs::perms(0640));
         bool root = isRoot();
         if (root) {
           ASSERT_EQ(::chown(bench.path("t.txt").c_str(), 1234, 5678), 0);
         }
         EXPECT_EQ(withoutRepairNote(bench.run({"e.txt", "t.txt", "/f", "/g"}).err), "") << context;
         struct stat info;
         ASSERT_EQ(::stat(bench.path("t.txt").c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0640u) << context;
         if (root) {
           EXPECT_EQ(info.st_uid, 1234u) << context;
           EXPECT_EQ(info.st_gid, 5678u) << context;
         }
       }},
      {"a refused run leaves an existing report as it was",
       [](Bench& bench, const std::string& context) {
         bench.write("old.rep", "precious\n");
         for (const std::vector<std::string>& args :
              {std::vector<std::string>{"e.txt", "nodir/o.txt", "old.rep", "/f"},
               std::vector<std::string>{"missing.txt", "old.rep"}}) {
           Outcome outcome = bench.run(args);
           EXPECT_EQ(outcome.status, 2) << context;
           EXPECT_EQ(bench.read("old.rep"), "precious\n") << context;
         }
       }},
      {"a report that is a dangling link to the target is refused",
       [](Bench& bench, const std::string& context) {
         fs::create_symlink("new.txt", bench.path("rep.lnk"));
         Outcome outcome = bench.run({"e.txt", "new.txt", "rep.lnk", "/f"});
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(outcome.err, "icaddlint: the reporting file is the target file; nothing was written.\n");
         EXPECT_EQ(bench.files(), (std::vector<std::string>{"e.txt", "rep.lnk"})) << context;
       }},
      {"a file-size limit: message, status 2, no scratch file",
       [](Bench& bench, const std::string& context) {
         bench.write("old.txt", "old target\n");
         Launch launch{{"e.txt", "old.txt", "rep.txt", "/f"}};
         launch.limits = {{RLIMIT_FSIZE, 40'000}};
         Outcome outcome = bench.run(launch);
         EXPECT_EQ(outcome.signal, 0) << context;
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_NE(outcome.err.find("old.txt: File too large"), std::string::npos) << outcome.err;
         EXPECT_EQ(bench.read("old.txt"), "old target\n") << context;
       }},
      {"standard output into the source is refused",
       [](Bench& bench, const std::string& context) {
         int fd = ::open(bench.path("e.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         Outcome outcome = bench.run({{"e.txt"}, {}, Stdout::kGiven, fd});
         ::close(fd);
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_NE(outcome.err.find("is the source file"), std::string::npos) << outcome.err;
         EXPECT_EQ(bench.read("e.txt"), source) << context;
       }},
      {"a read-only target of one's own is refused",
       [](Bench& bench, const std::string& context) {
         if (!isRoot()) GTEST_SKIP() << "needs root";
         bench.openToNobody();
         bench.write("ro.txt", "old target\n");
         ASSERT_EQ(::chown(bench.path("ro.txt").c_str(), 65534, 65534), 0);
         fs::permissions(bench.path("ro.txt"), fs::perms(0444));
         fs::permissions(bench.path("e.txt"), fs::perms(0644));
         Launch launch{{"e.txt", "ro.txt", "/f"}};
         launch.asNobody = true;
         Outcome outcome = bench.run(launch);
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(outcome.err, "Cannot open target file.\n") << context;
         EXPECT_EQ(bench.read("ro.txt"), "old target\n") << context;
       }},
      {"a target path of 4,088 bytes works",
       [](Bench& bench, const std::string& context) {
         std::string directory = bench.path("");
         while (directory.size() < 4088 - 250) {
           directory += "/" + std::string(200, 'd');
           ASSERT_TRUE(fs::create_directory(directory));
         }
         std::string target = directory + "/" + std::string(4088 - directory.size() - 1, 't');
         ASSERT_EQ(target.size(), 4088u);
         Outcome outcome = bench.run({"e.txt", target, "/f"});
         EXPECT_EQ(withoutRepairNote(outcome.err), "") << context;
         EXPECT_TRUE(bench.read(target.substr(bench.path("").size())) == normalTargets().cleaned) << context;
       }},
      {"a target pipe closed early is named with the reason",
       [](Bench& bench, const std::string& context) {
         std::string fifo = bench.path("tf");
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         std::thread reader([&] {
           int fd = ::open(fifo.c_str(), O_RDONLY);
           char first;
           if (fd >= 0 && ::read(fd, &first, 1) == 1) ::close(fd);
         });
         std::string big = source;
         while (big.size() < 4'000'000) big += source;
         bench.write("big.txt", big);
         Outcome outcome = bench.run({"big.txt", "tf", "r.txt", "/f"});
         reader.join();
         EXPECT_EQ(outcome.status, 2) << context;
         EXPECT_EQ(outcome.err, "icaddlint: cannot write the target file tf: Broken pipe\n") << context;
       }},
  };
}

class FileLayerAttack : public ::testing::TestWithParam<int> {};

TEST_P(FileLayerAttack, IsWithstood) {
  AttackRow row = attackRows()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(row.name);
  const std::string source = attackSource();
  ASSERT_EQ(source.size() > 0, true);
  Bench bench;
  bench.write("e.txt", source);
  row.check(bench, row.name);
  EXPECT_EQ(bench.read("e.txt"), source) << row.name;
}

INSTANTIATE_TEST_SUITE_P(BadInput, FileLayerAttack,
                         ::testing::Range(0, static_cast<int>(attackRows().size())));

}  // namespace
}  // namespace icaddlint::testing
