// Names of a run that lead to one file: the classic form and the runner of
// many ask one check, which names the first clash in one order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/clashes.h"
#include "driver/driver.h"
#include "driver/memory_system.h"

namespace icaddlint::testing {
namespace {

// A world where some names lead to another file (links; /dev/fd/3 a
// descriptor open on in.txt), and one file, "out", is standard output.
class LinkedSystem : public MemorySystem {
 public:
  std::map<std::string, std::string> links;
  const std::string& led(const std::string& path) const {
    auto found = links.find(path);
    return found == links.end() ? path : found->second;
  }
  std::optional<FileIdentity> fileIdentity(const std::string& path) override {
    return MemorySystem::fileIdentity(led(path));
  }
  FileKind fileKind(const std::string& path) override { return MemorySystem::fileKind(led(path)); }
  std::unique_ptr<InputSource> openInput(const std::string& path) override {
    return MemorySystem::openInput(led(path));
  }
  std::string createdName(const std::string& path) override { return led(path); }
  bool sameFile(const std::string& a, const std::string& b) override { return led(a) == led(b); }
  bool isStandardOutput(const std::string& path) override { return led(path) == "out"; }
  std::optional<FileIdentity> standardOutputIdentity() override { return fileIdentity("out"); }
};

struct Case {
  std::vector<std::string> args;
  int status;
  std::string err;  // the clash named; "" for none
};

void expectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    LinkedSystem world;
    world.files["in.txt"] = "<para>Text.</para>\n";
    world.files["b.txt"] = "<para>More.</para>\n";
    world.files["out"] = "";
    world.files["cleancr.rul"] = "";
    world.links = {{"link.txt", "in.txt"},
                   {"hard.txt", "in.txt"},
                   {"to-new.txt", "new.txt"},
                   {"to-out", "out"},
                   {"/dev/fd/3", "in.txt"}};
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "icaddlint");
    EXPECT_EQ(runIcaddlint(args, world), c.status) << world.err.contents();
    const std::string& err = world.err.contents();
    // A clash that ends the run is all it says; one of a file is said among
    // what the others' runs say.
    bool ended = c.err.find("nothing was written") != std::string::npos;
    if (ended) {
      EXPECT_EQ(err, c.err);
    } else if (!c.err.empty()) {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    } else {
      for (const char* clash : {"is the source", "is the target", "again;"})
        EXPECT_EQ(err.find(clash), std::string::npos) << err;
    }
    EXPECT_EQ(world.files["in.txt"], "<para>Text.</para>\n");
  }
}

TEST(Clashes, TheClassicFormNamesTheFirstInItsOrder) {
  const std::string nothing = "; nothing was written.\n";
  const std::string targetIsSource = "icaddlint: the target file is the source file" + nothing;
  const std::string reportIsSource = "icaddlint: the reporting file is the source file" + nothing;
  const std::string reportIsTarget = "icaddlint: the reporting file is the target file" + nothing;
  const std::string outIsSource =
      "icaddlint: the standard output, where the report goes, is the source file" + nothing;
  const std::string outIsTarget =
      "icaddlint: the standard output, where the report goes, is the target file; name a reporting file" +
      nothing;
  expectRuns({
      // none
      {{"in.txt", "rep.txt"}, 1, ""},
      {{"in.txt", "new.txt", "rep.txt", "/f"}, 1, ""},
      // one
      {{"in.txt", "link.txt", "/f"}, 2, targetIsSource},
      {{"in.txt", "hard.txt"}, 2, reportIsSource},
      {{"in.txt", "new.txt", "to-new.txt", "/f"}, 2, reportIsTarget},
      {{"out"}, 2, outIsSource},
      {{"in.txt", "to-out", "/f"}, 2, outIsTarget},
      // two: the target before the report, the report before standard output
      {{"in.txt", "link.txt", "hard.txt", "/f"}, 2, targetIsSource},
      {{"in.txt", "b.txt", "link.txt", "/f"}, 2, reportIsSource},
      {{"out", "to-out", "/f"}, 2, targetIsSource},
  });
}

TEST(Clashes, TheModernFormEndsTheRunForTheReportAndRefusesAFileForItsCopy) {
  const std::string nothing = "; nothing was written.\n";
  expectRuns({
      // none
      {{"--check", "-q", "in.txt", "b.txt"}, 0, ""},
      {{"--fix", "-q", "--output-dir=fixed", "in.txt", "b.txt"}, 0, ""},
      // one, that ends the run
      {{"--check", "--report=/dev/fd/3", "in.txt"},
       2,
       "icaddlint: the reporting file /dev/fd/3 is the source in.txt" + nothing},
      {{"--check", "b.txt", "out"},
       2,
       "icaddlint: the standard output, where the report goes, is the source out" + nothing},
      {{"--fix", "-o", "to-out", "in.txt"},
       2,
       "icaddlint: the standard output, where the report goes, is the target file; name a reporting file" +
           nothing},
      {{"--fix", "-o", "new.txt", "--report=to-new.txt", "in.txt"},
       2,
       "icaddlint: the reporting file is the target file" + nothing},
      // one, that refuses its file
      {{"--fix", "-q", "-o", "link.txt", "in.txt"},
       2,
       "icaddlint: in.txt: the target file is the source file\n"},
      {{"--fix", "-q", "--output-dir=fixed", "in.txt", "b.txt", "link.txt"},
       2,
       "icaddlint: link.txt: is the file in.txt again; it is fixed once\n"},
      // two: a clash of the report goes first, then the first of each file
      {{"--fix", "-o", "link.txt", "--report=/dev/fd/3", "in.txt"},
       2,
       "icaddlint: the reporting file /dev/fd/3 is the source in.txt" + nothing},
      {{"--fix", "-q", "--output-dir=fixed", "link.txt", "in.txt", "hard.txt"},
       2,
       "icaddlint: in.txt: is the file link.txt again; it is fixed once\n"
       "icaddlint: hard.txt: is the file link.txt again; it is fixed once\n"},
  });
}

// Either form gets the same list from the one check; each file's clashes
// in the order of their kinds.
TEST(Clashes, AreListedFileByFileInOneOrder) {
  auto at = [](uint64_t inode) { return FileKey{System::FileIdentity{1, inode, 0}, {}, false}; };
  RunFiles run;
  run.fixedOnce = true;
  run.report = at(1);
  run.files = {{at(1), at(1), {}}, {at(2), at(3), {}}, {at(2), at(3), {}}, {at(4), at(2), {}}};
  std::vector<Clash> clashes = findClashes(run);
  std::vector<std::pair<ClashKind, std::size_t>> listed;
  for (const Clash& clash : clashes) listed.emplace_back(clash.kind, clash.file);
  EXPECT_EQ(listed, (std::vector<std::pair<ClashKind, std::size_t>>{{ClashKind::kTargetIsSource, 0},
                                                                    {ClashKind::kReportIsSource, 0},
                                                                    {ClashKind::kReportIsTarget, 0},
                                                                    {ClashKind::kSourceAgain, 2},
                                                                    {ClashKind::kTargetAgain, 2},
                                                                    {ClashKind::kTargetIsOtherSource, 3}}));
  EXPECT_EQ(clashes[3].other, 1u);
  EXPECT_EQ(clashes[5].other, 1u);
  // Names that exist nowhere are one file by the name they would be made under.
  FileKey made{std::nullopt, "dir/new.txt", false};
  EXPECT_TRUE(oneFile(made, made));
  EXPECT_FALSE(oneFile(made, FileKey{std::nullopt, "", false}));
  EXPECT_FALSE(oneFile(FileKey{}, FileKey{}));
  EXPECT_FALSE(oneFile(made, at(5)));
}

}  // namespace
}  // namespace icaddlint::testing
