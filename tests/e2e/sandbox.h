#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icaddlint::testing {

struct ToolResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;  // standard output, as written
  std::string err;  // standard error
};

// A fresh directory to run the built tool in; removed afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the files in the directory, sorted.
  std::vector<std::string> files() const;

  // Runs program with args (args[0] included) in the directory.
  ToolResult runProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string* input = nullptr) const;
  // Runs the built icaddlint with args after its name.
  ToolResult run(const std::vector<std::string>& args) const;
  // The same, with input given through a pipe as its standard input.
  ToolResult runWithInput(const std::string& input, const std::vector<std::string>& args) const;

 private:
  std::string dir_;
};

// Standard error without the lines a fix run writes about its repaired copy
// ("icaddlint: repaired copy: N errors remain (the source had M)", and
// "icaddlint: the repaired copy lacks text ..."), for the tests of what else
// a run says.
std::string withoutRepairNote(const std::string& err);

// The built tool, from the test environment.
std::string toolPath();
// "\n" of a report or target as the tool writes it: CR LF.
std::string dos(const std::string& text);

// The byte at line and column (both from 1) of bytes, as an editor counts
// them: lines end at a line feed, a CR LF ending one line; with
// carriageReturnEndsLine a lone carriage return ends one too.
char byteAt(const std::string& bytes, int64_t line, int64_t column, bool carriageReturnEndsLine);

}  // namespace icaddlint::testing
