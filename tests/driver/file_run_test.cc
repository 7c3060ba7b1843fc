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
      {"a Tactura file",
       {"--format=json"},
       "^TAC binary",
       kExitTrouble,
       "is a Tactura file; export it from Tactura as an ASCII line file (Control-F4)",
       0},
      {"UTF-16 asked for without its mark",
       {"--format=json", "--encoding=utf-16"},
       "<para>x</para>\n",
       kExitTrouble,
       "has no UTF-16 byte order mark, which --encoding=utf-16 needs",
       0},
      {"a target that cannot be written",
       {"--fix", "-o", "locked/out.txt", "--format=json"},
       "<para>x</para>\n",
       kExitTrouble,
       "cannot write the target file locked/out.txt: Permission denied",
       0},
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

// The rules switched off are left out by the run itself, for every format
// and kind of run, with the counts that go with them; the census keeps the
// lines of the unknown tags whose rule is off, as the page and the formats
// for tools show them.
TEST(FileRun, TheRunLeavesOutTheRulesSwitchedOffButNotTheCensus) {
  const std::string source = "<h1>Title</h1>\n<para>Text <foo>one</foo> <bar>.\n<para>Two.</para>\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format=json"}, std::vector<std::string>{"--format=html"},
        std::vector<std::string>{"--format=gnu", "--fix", "-o", "out.txt"},
        std::vector<std::string>{"--format=sarif", "--fix", "-o", "out.txt"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    LockedFolderSystem world;
    world.files["in.txt"] = source;
    FileOutcome all = runOne(world, args, "in.txt");
    std::string error;
    std::vector<std::string> line = args;
    line.insert(line.begin(), "icaddlint");
    line.push_back("in.txt");
    Request request = parseModernCommandLine(line, error);
    BatchFile file;
    file.name = "in.txt";
    for (Rule rule : {Rule::kUnknownTag, Rule::kTagStartedTwice, Rule::kGlobalReplaceAdvice})
      file.disabled[static_cast<std::size_t>(rule)] = true;
    FileOutcome some = runFile(request, file, world);
    int64_t dropped[3] = {0, 0, 0};
    for (const Finding& finding : all.report.findings) {
      if (!file.disabled[static_cast<std::size_t>(finding.rule)]) continue;
      ++dropped[static_cast<int>(ruleInfo(finding.rule).severity())];
    }
    ASSERT_GT(dropped[0] + dropped[1] + dropped[2], 0);
    for (const Finding& finding : some.report.findings)
      EXPECT_FALSE(file.disabled[static_cast<std::size_t>(finding.rule)]) << ruleInfo(finding.rule).id;
    EXPECT_EQ(some.report.findings.size() + dropped[0] + dropped[1] + dropped[2], all.report.findings.size());
    EXPECT_EQ(some.report.errors, all.report.errors - dropped[0]);
    EXPECT_EQ(some.report.warnings, all.report.warnings - dropped[1]);
    EXPECT_EQ(some.report.notes, all.report.notes - dropped[2]);
    ASSERT_EQ(some.report.census.size(), all.report.census.size());
    for (std::size_t i = 0; i < all.report.census.size(); ++i) {
      EXPECT_EQ(some.report.census[i].tag, all.report.census[i].tag);
      EXPECT_EQ(some.report.census[i].count, all.report.census[i].count);
    }
    EXPECT_EQ(all.report.census.front().tag, "<foo>");
  }
}

// The note of a fix run counts what a check of the source finds, less the
// rules switched off: a repair by the fewest edits takes the count from the
// check its report is made of, on its own thread for a large source.
TEST(FileRun, TheFixRunsNoteCountsWhatACheckOfTheSourceFinds) {
  const std::string block = "<h1>T</h1>\n<para>Text <foo> <b>bold\n<para>again</para>\n\n\n<list>\n";
  for (std::size_t copies : {std::size_t{1}, std::size_t{(1 << 20) / 60 + 1}}) {
    std::string source;
    for (std::size_t k = 0; k < copies; ++k) source += block;
    for (const char* format : {"--format=json", "--format=text", "--format=html"}) {
      for (Rule off : {Rule::kFixAdvice, Rule::kTagStartedTwice, Rule::kUnknownTag}) {
        SCOPED_TRACE(std::string(format) + " " + ruleInfo(off).id + " " + std::to_string(source.size()));
        LockedFolderSystem world;
        world.files["in.txt"] = source;
        auto run = [&](std::vector<std::string> args) {
          std::string error;
          args.insert(args.begin(), "icaddlint");
          args.push_back("in.txt");
          Request request = parseModernCommandLine(args, error);
          BatchFile file;
          file.name = "in.txt";
          file.disabled[static_cast<std::size_t>(off)] = true;
          StringOutputStream text(true);
          file.textReport = &text;
          return runFile(request, file, world);
        };
        FileOutcome check = run({"--format=json"});
        ASSERT_GT(check.report.errors, 0);
        FileOutcome fix = run({format, "--fix", "-o", "out.txt"});
        ASSERT_EQ(fix.failure, "");
        EXPECT_EQ(fix.notes.back(), "repaired copy: 0 errors remain (the source had " +
                                        std::to_string(check.report.errors) + ")");
      }
    }
  }
}

// An output file that is written but cannot be put in place, nor keep the
// file it replaces.
class StuckFile : public OutputFile {
 public:
  explicit StuckFile(std::unique_ptr<OutputFile> inner) : inner_(std::move(inner)) {}
  OutputStream& stream() override { return inner_->stream(); }
  bool replaces() const override { return true; }
  bool commit(std::string& reason) override {
    reason = "Read-only file system";
    return false;
  }
  bool keepOldAs(const std::string&, std::string& reason) override {
    reason = "Read-only file system";
    return false;
  }
  std::unique_ptr<InputSource> readBack() override { return inner_->readBack(); }

 private:
  std::unique_ptr<OutputFile> inner_;
};

// Files whose names begin with "stuck" cannot be put in place.
class StuckSystem : public MemorySystem {
 public:
  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override {
    std::unique_ptr<OutputFile> file = MemorySystem::openOutputFile(path);
    if (path.rfind("stuck", 0) != 0 || file == nullptr) return file;
    return std::make_unique<StuckFile>(std::move(file));
  }
};

// What cannot be put in place fails the run in the words of its form, and
// nothing it would have replaced is replaced: in the classic form the target
// waits for the report.
TEST(FileRun, WhatCannotBePutInPlaceReplacesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string kept;     // the file that must keep its old text
    std::string failure;  // the end of standard error
  };
  const Case cases[] = {
      {{"icaddlint", "in.txt", "out.txt", "stuck-report.txt", "/f"},
       "out.txt",
       "icaddlint: cannot replace the reporting file stuck-report.txt: Read-only file system\n"},
      {{"icaddlint", "in.txt", "stuck-out.txt", "/f"},
       "stuck-out.txt",
       "icaddlint: cannot replace the target file stuck-out.txt: Read-only file system\n"},
      {{"icaddlint", "--fix", "--in-place", "--backup=.orig", "stuck.txt"},
       "stuck.txt",
       "icaddlint: stuck.txt: cannot keep the old file as stuck.txt.orig: Read-only file system; it was not "
       "replaced\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    StuckSystem world;
    world.files["in.txt"] = world.files["stuck.txt"] = "<h1>Title</h1>\n<para>Text.\n";
    world.files["cleancr.rul"] = "";  // no clean-up: the copy is as the fix pass wrote it
    world.files[c.kept] = "old";
    EXPECT_EQ(runIcaddlint(c.args, world), kExitTrouble);
    EXPECT_EQ(world.files[c.kept], "old");
    const std::string& err = world.err.contents();
    EXPECT_TRUE(err.size() >= c.failure.size() &&
                err.compare(err.size() - c.failure.size(), std::string::npos, c.failure) == 0)
        << err;
  }
}

}  // namespace
}  // namespace icaddlint::testing
