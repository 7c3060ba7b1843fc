// The tool run over input that is hostile, broken or odd, and in a world
// that fails it: every run must end with a clear message or a complete
// report, the exit status that says which, and no file lost, changed or
// left behind that should not be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  int stdoutFd = -1;     // with Stdout::kGiven
  int descriptor3 = -1;  // given to the tool as its descriptor 3
};

struct Running {
  pid_t pid = -1;
  std::string outFile;
  std::string errFile;
};

enum class Helper { kReal, kStandIn };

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
  void write(const std::string& name, const std::string& bytes) const {
    box_.write("work/" + name, bytes);
  }
  std::string read(const std::string& name) const { return box_.read("work/" + name); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("")))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Scratch files anywhere in the working directory or in TMPDIR.
  std::vector<std::string> scratchFiles() const {
    std::vector<std::string> found;
    for (const char* sub : {"work", "tmp"})
      for (const auto& entry : fs::recursive_directory_iterator(box_.path(sub)))
        if (entry.path().filename().string().starts_with(".icaddlint-"))
          found.push_back(entry.path());
    return found;
  }

  // From now on runs use a copy of the tool whose recogniser and
  // global-replace program are the built ones or the stand-in, which exits
  // with the status in ICADDLINT_STAND_IN_STATUS.
  void useToolCopy(Helper autorec, Helper global) {
    std::string tool = box_.path("tool");
    fs::create_directories(tool + "/bin");
    fs::create_directories(tool + "/libexec/icaddlint");
    fs::copy(buildPath("share"), tool + "/share", fs::copy_options::recursive);
    fs::copy_file(toolPath(), tool + "/bin/icaddlint");
    auto helper = [&](const char* name, Helper which) {
      std::string from = which == Helper::kReal
                             ? buildPath(std::string("libexec/icaddlint/") + name)
                             : buildPath("tests/stand_in_helper");
      fs::copy_file(from, tool + "/libexec/icaddlint/" + name);
    };
    helper("autorec", autorec);
    helper("global", global);
    program_ = tool + "/bin/icaddlint";
  }

  Running start(const Launch& launch) {
    Running running;
    int serial = serial_++;
    running.outFile = box_.path("io/" + std::to_string(serial) + ".out");
    running.errFile = box_.path("io/" + std::to_string(serial) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, path("").c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (launch.stdoutMode == Stdout::kCaptured) {
      posix_spawn_file_actions_addopen(&actions, 1, running.outFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (launch.stdoutMode == Stdout::kClosed) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, launch.stdoutFd, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, running.errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (launch.descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, launch.descriptor3, 3);
    std::vector<std::string> argStrings{program_};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings = environment(launch.env);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    if (posix_spawn(&running.pid, program_.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
        0)
      running.pid = -1;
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
  EXPECT_EQ(outcome.err, "") << context;
  EXPECT_EQ(report.rfind(dos("\n\nicaddlint "), 0), 0u) << context;
  int total = grandTotal(report);
  EXPECT_GE(total, 0) << context << " report ends: "
                      << report.substr(report.size() - std::min<std::size_t>(report.size(), 80));
  EXPECT_EQ(outcome.status, total > 0 ? 1 : 0) << context;
}

bool hasDosLineEnds(const std::string& text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    if (at == 0 || text[at - 1] != '\r') return false;
  return true;
}

const std::string kCleanText = "<h1>Title</h1>\n<para>Some text.</para>\n";
const std::string kTaggedText =
    "<h1>Title</h1>\n<para>One<para>two</para>\n<list><litem>x</list>\n";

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
      {"10,000-character attributes",
       "<h1>T</h1>\n<para " + std::string(10000, 'x') + ">t</para>\n", nullptr, false},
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
  const std::string sameAsSource =
      "icaddlint: the target file is the source file; nothing was written.\n";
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
    EXPECT_EQ(bench.files(),
              (std::vector<std::string>{"hard.txt", "in.txt", "link.txt", "old.txt", "sub"}))
        << context;
  }
}

// No name means anything to the tool or its helpers but the file it names:
// the tool has no dash options but --help and --version, and starts its
// helpers with an argument vector, never through a shell.
TEST(BadInput, OddFileNamesAreOrdinaryNames) {
  Bench bench;
  bench.write("plain.txt", "<h1>T</h1>\n<P>One <em>two</em></p>\n");
  ASSERT_EQ(bench.run({"plain.txt", "plain.fixed", "/f", "/g"}).err, "");
  const std::string expected = bench.read("plain.fixed");
  const char* const names[] = {
      "my file.txt",       "it's \"quoted\".txt",
      "a;b.txt",           "$(touch pwned).txt",
      "`touch pwned`.txt", "-x.txt",
      "--x.txt",           "-",
  };
  for (const char* name : names) {
    std::vector<std::string> spellings{name};
    if (name[0] == '-') spellings.push_back("./" + std::string(name));
    for (const std::string& spelling : spellings) {
      Bench named;
      named.write(name, bench.read("plain.txt"));
      Outcome outcome = named.run({spelling, spelling + ".fixed", spelling + ".rep", "/f", "/g"});
      expectDone(outcome, named.read(std::string(name) + ".rep"), spelling);
      EXPECT_EQ(named.read(std::string(name) + ".fixed"), expected) << spelling;
      EXPECT_EQ(named.files(), (std::vector<std::string>{name, std::string(name) + ".fixed",
                                                         std::string(name) + ".rep"}))
          << spelling;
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
      {{{"in.txt", "out.txt", "/dev/full", "/f"}}, "report", {"in.txt", "out.txt"}},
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
    EXPECT_EQ(outcome.err, "") << context;
  }
  EXPECT_EQ(bench.read("out.txt"), bench.read("alone.txt"));
  EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{});
}

// A recogniser that cannot classify the file leaves it to the checker; a
// failing global-replace program leaves the repaired copy as the target,
// and with /g ends the run before anything is written.
TEST(BadInput, FailingHelpers) {
  // A stand-in built with the sanitizers would report its crash on the
  // standard error it shares with the tool.
  const std::string kPlainCrash = "ASAN_OPTIONS=handle_segv=0";
  const std::string source = "<h1>T</h1>\n<para></para>\n<para>x</para>\n";
  {
    Bench bench;
    bench.useToolCopy(Helper::kStandIn, Helper::kReal);
    bench.write("in.txt", source);
    Launch launch{{"in.txt", "out.txt", "rep.txt", "/f"},
                  {"ICADDLINT_STAND_IN_STATUS=crash", kPlainCrash}};
    Outcome outcome = bench.run(launch);
    expectDone(outcome, bench.read("rep.txt"), "recogniser crashes");
    EXPECT_EQ(bench.read("out.txt"), dos("<h1>T</h1>\n\n<para>x</para>\n"));
  }
  for (const char* status : {"1", "crash"}) {
    Bench bench;
    bench.useToolCopy(Helper::kStandIn, Helper::kStandIn);
    bench.write("in.txt", source);
    bench.write("old.txt", "old target\n");
    std::vector<std::string> env{std::string("ICADDLINT_STAND_IN_STATUS=") + status, kPlainCrash};
    Outcome fix = bench.run({{"in.txt", "out.txt", "rep.txt", "/f"}, env});
    expectDone(fix, bench.read("rep.txt"), status);
    EXPECT_EQ(bench.read("out.txt"), dos(source)) << status;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"in.txt", "/g"},
          std::vector<std::string>{"in.txt", "old.txt", "/f", "/g"}}) {
      Outcome outcome = bench.run({args, env});
      std::string context = status + ::testing::PrintToString(args);
      EXPECT_EQ(outcome.status, 2) << context;
      EXPECT_EQ(outcome.err, "\nCannot open input file.\n") << context;
      EXPECT_EQ(outcome.out, "") << context;
    }
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << status;
    EXPECT_EQ(bench.files(), (std::vector<std::string>{"in.txt", "old.txt", "out.txt", "rep.txt"}))
        << status;
  }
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
    EXPECT_EQ(outcome.err, "") << context;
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

// Interrupted while the global-replace program is still starting up (a
// long rule file in the working directory keeps it reading its rules): a
// helper left running must not bring back the scratch file it was given.
// The test adopts orphaned helpers, so it can wait for them to end.
TEST(BadInput, InterruptWhileAHelperRunsLeavesNoScratchFile) {
#ifdef __linux__
  struct Case {
    std::vector<std::string> args;
    const char* ruleFile;
  };
  const Case cases[] = {
      {{"in.txt", "old.txt", "/f", "/g"}, "IMPROVE.RUL"},
      {{"in.txt", "old.txt", "/f"}, "cleancr.rul"},
  };
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const Case& c : cases) {
    Bench bench;
    bench.write("in.txt", kCleanText);
    bench.write("old.txt", "old target\n");
    std::string rules;
    for (int k = 0; k < 200'000; ++k) rules += "\"<tag" + std::to_string(k) + ">\" \"x\"\n";
    bench.write(c.ruleFile, rules);
    Running running = bench.start({c.args});
    // The second scratch file is the helper's result, made just before the
    // helper starts; it then takes a while over its rules.
    for (int wait = 0; wait < 20'000 && bench.scratchFiles().size() < 2; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(running.pid, SIGTERM);
    Outcome outcome = bench.finish(running);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    std::string context = ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.signal, SIGTERM) << context << outcome.err;
    EXPECT_EQ(bench.read("old.txt"), "old target\n") << context;
    EXPECT_EQ(bench.scratchFiles(), std::vector<std::string>{}) << context;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#else
  GTEST_SKIP() << "needs a way to adopt orphaned processes";
#endif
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
      source +=
          "<P>Line " + std::to_string(line) + " of <em>run</em> " + std::to_string(k) + "</p>\n";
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
      outcomes[k] =
          bench.finish(bench.start({{"in" + n + ".txt", "out" + n + ".txt", "/f", "/g", "/p"}}));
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

}  // namespace
}  // namespace icaddlint::testing
