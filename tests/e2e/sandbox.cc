/*
 * Gives an end-to-end test a temporary directory of its own, runs the built tool in it and
 * collects what the run left behind. A test writes its input files, calls run() or runWithInput(),
 * then looks at the returned ToolResult and the files in the directory. Both calls put the tool's
 * path in front of the arguments and go through runProgram(), which spawns the child, feeds it,
 * waits and reads back the captured output. The free functions at the end prepare expected text or
 * pick apart actual output.
 */
#include "e2e/sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace icaddlint::testing {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  std::string pattern = (fs::temp_directory_path() / "icaddlint-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

Sandbox::~Sandbox() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string Sandbox::read(const std::string& name) const {
  // A missing file reads as an empty string, just like an empty one; exists() tells the two apart.
  std::ifstream file(path(name), std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

bool Sandbox::exists(const std::string& name) const { return fs::exists(path(name)); }

std::vector<std::string> Sandbox::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ToolResult Sandbox::runProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string* input) const {
  // The capture files lie beside the sandbox directory, not in it, so files() does not list them.
  // Their names come from the unique directory name, which keeps two sandboxes apart.
  std::string outFile = dir_ + "/../" + fs::path(dir_).filename().string() + ".out";
  std::string errFile = dir_ + "/../" + fs::path(dir_).filename().string() + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  int pipeEnds[2] = {-1, -1};
  if (input != nullptr && ::pipe(pipeEnds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    // If the child kept the write end open, it would never see end of file on its own standard
    // input.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // Output goes to files rather than pipes, so a child that writes a lot cannot block while the
  // parent is still writing its input.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[0] >= 0) {
    ::close(pipeEnds[0]);
    for (std::size_t at = 0; failed == 0 && at < input->size();) {
      ssize_t written = ::write(pipeEnds[1], input->data() + at, input->size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    ::close(pipeEnds[1]);
  }
  ToolResult result;
  // There is no child to wait for; the result keeps its status of -1 and its empty output.
  if (failed != 0) return result;
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
  };
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

ToolResult Sandbox::run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{toolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(toolPath(), argv);
}

ToolResult Sandbox::runWithInput(const std::string& input, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{toolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(toolPath(), argv, &input);
}

std::string toolPath() {
  const char* exe = std::getenv("ICADDLINT_EXE");
  if (exe == nullptr) throw std::runtime_error("ICADDLINT_EXE is not set");
  return fs::absolute(exe).string();  // the tool runs in the sandbox directory
}

std::string dos(const std::string& text) {
  std::string result;
  for (char c : text) {
    // Expects bare line feeds: a text that already has CR LF would come out with CR CR LF.
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

std::string withoutRepairNote(const std::string& err) {
  const std::string notes[] = {"icaddlint: repaired copy: ", "icaddlint: the repaired copy "};
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    // One past the line feed, so a kept line keeps its ending; a last line without one runs to the
    // end of the text.
    end = end == std::string::npos ? err.size() : end + 1;
    bool note = false;
    // A prefix test at the start of the line: the same words further along do not make it a note.
    for (const std::string& text : notes) note = note || err.compare(start, text.size(), text) == 0;
    if (!note) kept += err.substr(start, end - start);
    start = end;
  }
  return kept;
}

char byteAt(const std::string& bytes, int64_t line, int64_t column, bool carriageReturnEndsLine) {
  std::size_t start = 0;
  for (int64_t l = 1; l < line; ++l) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t cr = carriageReturnEndsLine ? bytes.find('\r', start) : std::string::npos;
    if (cr != std::string::npos && (lf == std::string::npos || cr < lf)) {
      start = cr + 1;
      if (start < bytes.size() && bytes[start] == '\n') ++start;
    } else {
      start = lf + 1;
    }
  }
  // Columns count from 1, hence the -1; at() throws when the place lies past the last byte.
  return bytes.at(start + static_cast<std::size_t>(column) - 1);
}

}  // namespace icaddlint::testing
