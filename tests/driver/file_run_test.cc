// One file's run as a value: what becomes of a source that is refused, of
// a target that cannot be written, and of a clean check, with nothing
// written on standard error by the run itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/file_run.h"
#include "driver/memory_system.h"

namespace icaddlint::testing {
namespace {

// Files under locked/ cannot be written.
class LockedFolderSystem : public MemorySystem {
 public:
  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override {
    if (path.rfind("locked/", 0) == 0) return nullptr;
    return MemorySystem::openOutputFile(path);
  }
  std::string lastFailure() override { return "Permission denied"; }
};

// The classic report of a text run goes where the caller says.
FileOutcome runOne(System& system, std::vector<std::string> args, const std::string& source,
                    StringOutputStream* textReport = nullptr) {
  std::string error;
  args.insert(args.begin(), "icaddlint");
  args.push_back(source);
  Request request = parseModernCommandLine(args, error);
  EXPECT_EQ(error, "");
  BatchFile file;
  file.name = source;
  file.textReport = textReport;
  return runFile(request, file, system);
}

TEST(FileRun, TheOutcomeSaysWhatBecameOfTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string source;
    int status;
    std::string failure;
    int64_t errors;
  };
  const Case cases[] = {
      {"a clean check", {"--format=json"}, "<h1>Title</h1>\n<para>Text.</para>\n", kExitClean, "", 0},
      {"a check with an error", {"--format=json"}, "<h1>Title</h1>\n<para>Text.\n", kExitErrorsFound, "", 1},
      {"a Tactura file", {"--format=json"}, "^TAC binary", kExitTrouble,
       "is a Tactura file; export it from Tactura as an ASCII line file (Control-F4)", 0},
      {"UTF-16 asked for without its mark", {"--format=json", "--encoding=utf-16"}, "<para>x</para>\n",
       kExitTrouble, "has no UTF-16 byte order mark, which --encoding=utf-16 needs", 0},
      {"a target that cannot be written", {"--fix", "-o", "locked/out.txt", "--format=json"}, "<para>x</para>\n", kExitTrouble,
       "cannot write the target file locked/out.txt: Permission denied", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockedFolderSystem world;
    world.files["in.txt"] = c.source;
    FileOutcome outcome = runOne(world, c.args, "in.txt");
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.report.errors, c.errors);
    EXPECT_FALSE(outcome.repaired);
    // The caller shows the outcome: the run itself writes nothing to the
    // standard streams, and leaves no target behind when it fails.
    EXPECT_EQ(world.err.contents(), "");
    EXPECT_EQ(world.out.contents(), "");
    EXPECT_EQ(world.files.count("locked/out.txt"), 0u);
  }
}

TEST(FileRun, AFixRunRepairsAndSaysSo) {
  LockedFolderSystem world;
  world.files["in.txt"] = "<h1>Title</h1>\n<para>Text.\n";
  StringOutputStream report(true);
  FileOutcome outcome = runOne(world, {"--fix", "-o", "out.txt"}, "in.txt", &report);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(outcome.repaired);
  EXPECT_EQ(outcome.status, kExitClean);  // the copy checks clean
  ASSERT_EQ(world.files.count("out.txt"), 1u);
  EXPECT_NE(world.files["out.txt"].find("</para>"), std::string::npos);
  EXPECT_EQ(world.err.contents(), "");
  EXPECT_NE(report.contents().find("ICADD/Texas tag checker"), std::string::npos);
  EXPECT_EQ(world.out.contents(), "");
}

}  // namespace
}  // namespace icaddlint::testing
