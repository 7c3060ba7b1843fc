#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The outside world of a run: files, standard streams and other programs.
// Runs reach it only through this interface, so tests and fuzzers can give
// them a world of their own.
class System {
 public:
  // kPipe: a named pipe or socket; kOther: a device or the like.
  enum class FileKind { kMissing, kRegular, kDirectory, kPipe, kOther };
  struct ScratchFile {
    std::string path;
    std::unique_ptr<OutputStream> stream;
  };

  virtual ~System() = default;

  virtual OutputStream& standardOutput() = 0;
  virtual OutputStream& standardError() = 0;

  // Null when the file cannot be opened for reading as a file.
  virtual std::unique_ptr<InputSource> openInput(const std::string& path) = 0;
  // Creates or truncates path; null on failure.
  virtual std::unique_ptr<OutputStream> openOutput(const std::string& path) = 0;
  // A new file of a unique name in directory, created by this call alone.
  virtual std::optional<ScratchFile> createScratchFile(const std::string& directory) = 0;
  // Puts from in the place of to in one step, with the permissions to had.
  virtual bool replaceFile(const std::string& from, const std::string& to) = 0;
  virtual void removeFile(const std::string& path) = 0;
  virtual FileKind fileKind(const std::string& path) = 0;
  // True when both names lead to one file (or would, once created).
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  virtual std::string temporaryDirectory() = 0;

  // The path of one of the tool's helper programs.
  virtual std::string helperProgram(const std::string& name) = 0;
  // Starts argv[0] with the argument vector and waits: its exit status, or
  // -1 when it cannot be started or does not exit normally.
  virtual int runProgram(const std::vector<std::string>& argv) = 0;

  // Starts argv[0] beside the caller with a pipe as its descriptor 3, which
  // receives what is written to input. The caller closes input and then
  // waits with waitForProgram. Nothing when the program cannot be started.
  struct StartedProgram {
    int id;
    std::unique_ptr<OutputStream> input;
  };
  virtual std::optional<StartedProgram> startProgramWithPipe(const std::vector<std::string>& argv) = 0;
  // The exit status, or -1 when it did not exit normally.
  virtual int waitForProgram(int id) = 0;
};

// The real world, for a tool whose own executable lies in programDirectory.
std::unique_ptr<System> makePosixSystem(const std::string& programDirectory);

// The directory of the running executable.
std::string currentProgramDirectory();

}  // namespace icaddlint
