#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sandbox.h"

extern char** environ;

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

const std::string kClean = "<h1>Title</h1>\r\n<para>" + std::string(100, 'a') + "</para>\r\n";
const std::string kFaulty = "<h1>Chapter</h1>\r\n<para>First <b>bold</para>\r\n</it>\r\n";
const std::string kTactura = "^TAC a file of another program\r\n";
const std::string kEarlierReport = "\r\n\r\nicaddlint 0.0.9 -- ICADD/Texas tag checker\r\nold\r\n";

std::size_t lines(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

// Every file under dir with its bytes, by its path below dir.
std::vector<std::pair<std::string, std::string>> tree(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.emplace_back(fs::relative(entry.path(), dir).string(), bytes.str());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The classic command line takes one source: extra names, and a reporting
// file that holds something else, are refused before anything is written;
// fix-only options in a check are warned of, and the check goes on.
TEST(ClassicGuards, RefuseWhatALikelyFileListWouldOverwrite) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHolds;
    std::vector<std::string> files;  // afterwards
  };
  const std::vector<std::string> given{"a.txt", "b.txt", "c.txt", "d.txt", "empty.rep", "old.rep"};
  const Case cases[] = {
      {{"a.txt", "b.txt", "c.txt"}, 2, "'c.txt' is one file name too many", given},
      {{"a.txt", "b.txt", "c.txt", "d.txt", "/f"}, 2, "'d.txt' is one file name too many", given},
      {{"a.txt", "/f/p", "b.txt", "c.txt", "d.txt"}, 2, "icaddlint --check FILE...", given},
      {{"a.txt", "b.txt"},
       2,
       "icaddlint: b.txt exists and is not an icaddlint report; not overwritten. To check both files write: "
       "icaddlint --check a.txt b.txt\n",
       given},
      {{"a.txt", "new.txt", "c.txt", "/f"}, 2, "c.txt exists and is not an icaddlint report", given},
      {{"?", "b.txt", "c.txt"}, 2, "'c.txt' is one file name too many", given},
  };
  for (const Case& c : cases) {
    Sandbox box;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) box.write(name, kFaulty);
    box.write("empty.rep", "");
    box.write("old.rep", kEarlierReport);
    ToolResult result = box.run(c.args);
    std::string context = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, c.status) << context;
    EXPECT_EQ(lines(result.err), 1u) << context << result.err;
    EXPECT_NE(result.err.find(c.errHolds), std::string::npos) << context << result.err;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_EQ(box.files(), c.files) << context;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
      EXPECT_EQ(box.read(name), kFaulty) << context;
  }
}

TEST(ClassicGuards, AcceptEveryOtherLineAsBefore) {
  Sandbox box;
  box.write("a.txt", kFaulty);
  ToolResult plain = box.run({"a.txt"});
  ASSERT_EQ(plain.status, 1);
  // An empty file and a report of an earlier run take the report.
  for (const char* report : {"empty.rep", "old.rep", "new.rep"}) {
    box.write("empty.rep", "");
    box.write("old.rep", kEarlierReport);
    ToolResult result = box.run({"a.txt", report});
    EXPECT_EQ(result.status, 1) << report;
    EXPECT_EQ(result.err, "") << report;
    EXPECT_EQ(box.read(report), plain.out) << report;
  }
  // Fix-only options in a check: one warning, the same report.
  const std::pair<std::vector<std::string>, const char*> warned[] = {
      {{"a.txt", "/p"}, "icaddlint: warning: /p acts only in a fix run (with /f)"},
      {{"a.txt", "/c/a"}, "icaddlint: warning: /c /a act only in a fix run (with /f)"},
  };
  for (const auto& [args, warning] : warned) {
    ToolResult result = box.run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind(warning, 0), 0u) << result.err;
    EXPECT_EQ(result.out, plain.out);
  }
  // A fix run with every name it takes.
  box.write("old.rep", kEarlierReport);
  ToolResult fix = box.run({"a.txt", "fixed.txt", "old.rep", "/f", "/p"});
  EXPECT_EQ(fix.status, 1);
  EXPECT_EQ(withoutRepairNote(fix.err), "");
  EXPECT_TRUE(box.exists("fixed.txt"));
}

// A folder with a clean file, a faulty one, one whose format is refused
// and one that cannot be read: the two are named with their reasons, the
// run goes on, the status is the highest, and the summary counts them.
TEST(ManyFiles, AFolderOfGoodAndBadFiles) {
  Sandbox box;
  fs::create_directories(box.path("book/part"));
  box.write("book/a-clean.txt", kClean);
  box.write("book/part/b-faulty.TXT", kFaulty);
  box.write("book/c-refused.txt", kTactura);
  box.write("book/notes.md", "not walked");
  // Root reads any file, so there the file that cannot be read is left
  // out; a walk passes over links, and says so once.
  bool root = ::geteuid() == 0;
  if (root) {
    fs::create_symlink("gone.txt", box.path("book/d-link.txt"));
  } else {
    box.write("book/d-unreadable.txt", kClean);
    fs::permissions(box.path("book/d-unreadable.txt"), fs::perms::none);
  }
  ToolResult text = box.run({"-r", "book"});
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.out.find("==> book/a-clean.txt <==\r\n\r\n\r\nicaddlint "), std::string::npos) << text.out;
  EXPECT_LT(text.out.find("==> book/a-clean.txt <=="), text.out.find("==> book/part/b-faulty.TXT <=="));
  EXPECT_EQ(text.out.find("c-refused"), std::string::npos);
  EXPECT_EQ(text.out.find("notes.md"), std::string::npos);
  std::istringstream err(text.err);
  std::vector<std::string> errLines;
  for (std::string line; std::getline(err, line);) errLines.push_back(line);
  ASSERT_EQ(errLines.size(), 3u) << text.err;
  if (root) {
    EXPECT_EQ(errLines[0].rfind("icaddlint: passed over 1 link in the folders walked (book/d-link.txt)", 0),
              0u)
        << errLines[0];
    EXPECT_EQ(errLines[1].rfind("icaddlint: book/c-refused.txt: is a Tactura file;", 0), 0u) << errLines[1];
    EXPECT_EQ(errLines[2].rfind("icaddlint: 3 files: 2 checked, 1 with errors, ", 0), 0u) << errLines[2];
    EXPECT_NE(errLines[2].find(", 1 could not be done; "), std::string::npos) << errLines[2];
  } else {
    EXPECT_EQ(errLines[0].rfind("icaddlint: book/c-refused.txt: is a Tactura file;", 0), 0u) << errLines[0];
    EXPECT_EQ(errLines[1].rfind("icaddlint: book/d-unreadable.txt: ", 0), 0u) << errLines[1];
    EXPECT_EQ(errLines[2].rfind("icaddlint: 4 files: 2 checked, 1 with errors, ", 0), 0u) << errLines[2];
    EXPECT_NE(errLines[2].find(", 2 could not be done; "), std::string::npos) << errLines[2];
  }

  // Quiet: only the failures, and only the reports with findings.
  ToolResult quiet = box.run({"-r", "book", "-q", "--disable=short-lines"});
  EXPECT_EQ(quiet.status, 2);
  EXPECT_EQ(lines(quiet.err), 2u) << quiet.err;
  EXPECT_EQ(quiet.out.find("a-clean"), std::string::npos);
  EXPECT_NE(quiet.out.find("b-faulty"), std::string::npos);

  // JSON: every file in one document, the failures with their reasons.
  ToolResult json = box.run({"--format=json", "--report=r.json", "-r", "book"});
  EXPECT_EQ(json.status, 2);
  std::string document = box.read("r.json");
  for (const char* name : {"book/a-clean.txt", "book/part/b-faulty.TXT", "book/c-refused.txt"})
    EXPECT_NE(document.find(std::string("\"") + name + "\""), std::string::npos) << name;
  EXPECT_NE(document.find("\"failure\": \"is a Tactura file"), std::string::npos) << document;
  ToolResult valid = box.runProgram(
      "/usr/bin/python3",
      {"python3", std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/tests/render/validate.py",
       std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/schemas/icaddlint-report.schema.json",
       box.path("r.json")});
  EXPECT_EQ(valid.status, 0) << valid.err;

  // Without -r a folder is a usage error naming it; nothing runs.
  ToolResult folder = box.run({"--check", "book/a-clean.txt", "book"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err,
            "icaddlint: book is a folder; give -r to check the files in it; nothing was written.\n");
  // Each file's status is that of a run of it alone.
  EXPECT_EQ(box.run({"--check", "book/a-clean.txt"}).status, 0);
  EXPECT_EQ(box.run({"--check", "book/a-clean.txt", "book/part/b-faulty.TXT"}).status, 1);
}

// Two runs give the same output whatever the count of jobs, in every
// format, and the same repaired copies.
TEST(ManyFiles, OutputDoesNotDependOnTheJobs) {
  Sandbox box;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    std::string name = "in/f" + std::to_string(i / 10) + "/" + std::to_string(i) + ".txt";
    fs::create_directories(fs::path(box.path(name)).parent_path());
    std::string bytes = i % 3 == 0 ? kClean : kFaulty;
    // Sizes differ, so that the files end in another order than they began.
    for (int k = 0; k < (i * 7919) % 40; ++k)
      bytes += "<para>more text, <b>bold</b> &amp; <i>a tag</para>\r\n";
    box.write(name, bytes);
  }
  for (const char* format : {"text", "gnu", "json", "sarif"}) {
    ToolResult one = box.run({"-r", "in", "-j", "1", std::string("--format=") + format});
    ToolResult many = box.run({"-r", "in", "-j", "7", std::string("--format=") + format});
    EXPECT_EQ(one.status, 1) << format;
    EXPECT_EQ(many.status, one.status) << format;
    EXPECT_EQ(many.out, one.out) << format;
    EXPECT_GT(one.out.size(), 0u) << format;
  }
  ASSERT_NE(box.run({"--fix", "--output-dir=one", "-r", "in", "-j1"}).status, 2);
  ASSERT_NE(box.run({"--fix", "--output-dir=many", "-r", "in", "-j", "7", "--paragraphs"}).status, 2);
  ASSERT_NE(box.run({"--fix", "--output-dir=many2", "-r", "in", "-j", "3", "--paragraphs"}).status, 2);
  EXPECT_EQ(tree(box.path("one/in")).size(), 40u);
  EXPECT_EQ(tree(box.path("many")), tree(box.path("many2")));
  // Each copy is the one a classic run makes of its source.
  ASSERT_NE(box.run({"in/f2/27.txt", "classic.txt", "/f"}).status, 2);
  EXPECT_EQ(box.read("one/in/f2/27.txt"), box.read("classic.txt"));
}

// A repaired copy keeps its source's line ends; --line-ends=crlf, and
// the classic form, write CR LF.
TEST(ManyFiles, RepairedCopiesKeepTheirLineEnds) {
  struct Case {
    std::string lineEnd;
    std::vector<std::string> options;
    std::string written;
  };
  const Case cases[] = {
      {"\r\n", {}, "\r\n"},
      {"\n", {}, "\n"},
      {"\r", {"--encoding=mac"}, "\r"},
      {"\n", {"--line-ends=crlf"}, "\r\n"},
      {"\n", {"--line-ends=keep", "--paragraphs"}, "\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    std::string source =
        "<h1>T</h1>" + c.lineEnd + "<para>one <b>two</para>" + c.lineEnd + "text" + c.lineEnd;
    box.write("in.txt", source);
    box.write("same.txt", source);
    std::string context = ::testing::PrintToString(c.options) + ::testing::PrintToString(c.lineEnd);
    std::vector<std::string> args{"--fix", "-o", "out.txt", "in.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The copies keep only warnings (short lines), which the modern form
    // does not count.
    EXPECT_EQ(box.run(args).status, 0) << context;
    std::vector<std::string> inPlace{"--fix", "--in-place", "same.txt"};
    inPlace.insert(inPlace.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(box.run(inPlace).status, 0) << context;
    // The classic copy, its CR LF turned into the line ends expected.
    std::vector<std::string> classic{"in.txt", "classic.txt", "/f"};
    for (const std::string& option : c.options) {
      if (option == "--encoding=mac") classic.push_back("/m");
      if (option == "--paragraphs") classic.push_back("/p");
    }
    EXPECT_EQ(box.run(classic).status, 1) << context;
    std::string expected;
    for (std::string crlf = box.read("classic.txt"); !crlf.empty();) {
      std::size_t at = crlf.find("\r\n");
      expected += crlf.substr(0, at);
      if (at == std::string::npos) break;
      expected += c.written;
      crlf.erase(0, at + 2);
    }
    EXPECT_NE(expected.find(c.written), std::string::npos) << context;
    EXPECT_EQ(box.read("out.txt"), expected) << context;
    EXPECT_EQ(box.read("same.txt"), expected) << context;
  }
}

// In place: each source replaced by its copy with its mode kept, the old
// one kept under the backup name; a target that is another source is
// refused for that file only.
TEST(ManyFiles, InPlaceWithBackupsAndClashes) {
  Sandbox box;
  box.write("a.txt", kFaulty);
  box.write("b.txt", kClean);
  fs::permissions(box.path("a.txt"), fs::perms(0640));
  ASSERT_EQ(box.run({"a.txt", "a.classic", "/f"}).status, 1);
  ToolResult result = box.run({"--fix", "--in-place", "--backup=.orig", "a.txt", "b.txt", "./a.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("icaddlint: ./a.txt: is the file a.txt again; it is fixed once\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("3 files: 2 checked, 0 with errors, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", 2 repaired, 1 could not be done"), std::string::npos) << result.err;
  EXPECT_EQ(box.read("a.txt"), box.read("a.classic"));
  EXPECT_EQ(box.read("a.txt.orig"), kFaulty);
  EXPECT_EQ(box.read("b.txt.orig"), kClean);
  EXPECT_EQ(fs::status(box.path("a.txt")).permissions(), fs::perms(0640));
  EXPECT_EQ(box.files(),
            (std::vector<std::string>{"a.classic", "a.txt", "a.txt.orig", "b.txt", "b.txt.orig"}));

  // Under --output-dir, a copy that would land on another source.
  fs::create_directories(box.path("sub"));
  box.write("sub/b.txt", kFaulty);
  ToolResult clash = box.run({"--fix", "--output-dir=sub", "b.txt", "sub/b.txt"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(
      clash.err.find("icaddlint: b.txt: its repaired copy sub/b.txt would replace the source sub/b.txt"),
      std::string::npos)
      << clash.err;
  EXPECT_EQ(box.read("sub/b.txt"), kFaulty);
  EXPECT_TRUE(box.exists("sub/sub/b.txt"));
}

struct Spawned {
  pid_t pid = -1;
};

Spawned spawnTool(const Sandbox& box, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, box.dir().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all{toolPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Spawned spawned;
  if (posix_spawn(&spawned.pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
    spawned.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

// "s3.txt", built piece by piece: GCC 12 at -O3 takes the inlined
// operator+ chain for an overlapping copy of an impossible length.
std::string sourceName(int i) {
  std::string name = "s";
  name += std::to_string(i);
  name.append(".txt");
  return name;
}

std::vector<std::string> scratchFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".icaddlint-", 0) == 0) found.push_back(entry.path().string());
  return found;
}

// A check of many files is refused when its report would replace one of
// them, wherever in the list that file stands and on any number of threads;
// the file stays as it was and nothing is left behind.
TEST(ManyFiles, AReportThatWouldReplaceASourceIsRefused) {
  for (const char* jobs : {"-j1", "-j4"}) {
    Sandbox box;
    fs::create_directories(box.path("d"));
    for (int i = 0; i < 40; ++i) box.write("d/f" + std::to_string(10 + i) + ".txt", i % 3 ? kClean : kFaulty);
    box.write("d/f30.txt", kEarlierReport);
    ToolResult result = box.run({"--check", jobs, "--format=gnu", "--report=d/f30.txt", "-r", "d"});
    EXPECT_EQ(result.status, 2) << jobs;
    EXPECT_EQ(result.err,
              "icaddlint: the reporting file d/f30.txt is the source d/f30.txt; nothing was written.\n")
        << jobs;
    EXPECT_EQ(box.read("d/f30.txt"), kEarlierReport) << jobs;
    EXPECT_TRUE(scratchFiles(box.path("d")).empty()) << jobs;
  }
}

// Files found in a folder are one file when they are hard links of one
// another, or when a file named on the command line is one of them; the
// report may not replace one of them either.
TEST(ManyFiles, OneFileUnderTwoNamesIsFixedOnce) {
  Sandbox box;
  fs::create_directories(box.path("d"));
  box.write("d/a.txt", kFaulty);
  box.write("d/c.txt", kClean);
  fs::create_hard_link(box.path("d/a.txt"), box.path("d/b.txt"));
  ToolResult linked = box.run({"--fix", "--output-dir=out", "-r", "d"});
  EXPECT_EQ(linked.status, 2);
  EXPECT_NE(linked.err.find("icaddlint: d/b.txt: is the file d/a.txt again; it is fixed once\n"),
            std::string::npos)
      << linked.err;
  EXPECT_TRUE(box.exists("out/d/a.txt"));
  EXPECT_FALSE(box.exists("out/d/b.txt"));

  ToolResult named = box.run({"--fix", "--output-dir=out2", "d/c.txt", "-r", "d"});
  EXPECT_NE(named.err.find("icaddlint: d/c.txt: is the file d/c.txt again; it is fixed once\n"),
            std::string::npos)
      << named.err;

  box.write("d/r.txt", kEarlierReport);
  ToolResult report = box.run({"--fix", "--output-dir=out3", "--report=d/r.txt", "-r", "d"});
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.err,
            "icaddlint: the reporting file d/r.txt is the source d/r.txt; nothing was written.\n");
  EXPECT_EQ(box.read("d/r.txt"), kEarlierReport);
}

// An output folder inside the tree walked is left out of the walk: a run
// repeated does not repair the copies of the one before.
TEST(ManyFiles, AnOutputFolderInTheTreeIsNotWalked) {
  Sandbox box;
  fs::create_directories(box.path("in"));
  box.write("in/a.txt", kFaulty);
  for (int round = 0; round < 2; ++round) {
    ToolResult run = box.run({"--fix", "-q", "--format=gnu", "--output-dir=in/fixed", "-r", "in"});
    EXPECT_NE(run.status, 2) << run.err;
  }
  EXPECT_TRUE(box.exists("in/fixed/in/a.txt"));
  EXPECT_FALSE(box.exists("in/fixed/in/fixed"));
}

// An archive split into shards by --shard, each checked on its own and the
// JSON reports joined by --merge, gives the report of one run over the
// whole list, byte for byte, with its exit status; --exit-zero lets a job
// engine take a shard with findings for done.
TEST(ManyFiles, ShardsJoinedAreOneRun) {
  Sandbox box;
  fs::create_directories(box.path("arch/sub"));
  std::string list;
  for (int i = 0; i < 24; ++i) {
    std::string name = "arch/" + std::string(i % 3 == 0 ? "sub/" : "") + "f" + std::to_string(i) + ".txt";
    box.write(name, i % 5 == 0 ? kTactura : i % 2 == 0 ? kFaulty : kClean);
    list += name + (i % 4 == 0 ? "\r\n" : "\n");
  }
  list += "arch/missing.txt\n\n";
  box.write("list", list);
  std::string nul = list;
  for (char& c : nul) c = c == '\n' ? '\0' : c;
  nul.erase(std::remove(nul.begin(), nul.end(), '\r'), nul.end());
  box.write("list0", nul);
  for (const char* format : {"json", "sarif", "gnu"}) {
    std::string option = std::string("--format=") + format;
    ToolResult single = box.run({"--check", option, "-q", "--files-from", "list"});
    EXPECT_EQ(single.status, 2) << single.err;
    std::vector<std::string> shards;
    for (int k = 1; k <= 4; ++k) {
      std::string shard = "shard-" + std::to_string(k) + ".json";
      ToolResult part = box.run({"--check", "--format=json", "-q", "--exit-zero", "--files-from", "list0",
                                 "-0", "--shard", std::to_string(k) + "/4", "--report=" + shard});
      EXPECT_NE(part.status, 1) << part.err;
      shards.push_back(shard);
    }
    std::vector<std::string> merge = {"--merge", option};
    merge.insert(merge.end(), shards.rbegin(), shards.rend());
    ToolResult joined = box.run(merge);
    EXPECT_EQ(joined.status, single.status) << format << joined.err;
    EXPECT_EQ(joined.out, single.out) << format;
  }
  // Every file is in exactly one shard.
  std::size_t total = 0;
  for (int k = 1; k <= 3; ++k) {
    ToolResult part =
        box.run({"--check", "--format=gnu", "--files-from", "list", "--shard", std::to_string(k) + "/3"});
    std::size_t at = part.err.find("icaddlint: ");
    ASSERT_NE(at, std::string::npos);
    total += std::stoul(part.err.substr(part.err.rfind("icaddlint: ") + 11));
  }
  EXPECT_EQ(total, 25u);
  ToolResult zero = box.run({"--check", "-q", "--format=gnu", "--exit-zero", "arch/f1.txt", "arch/f2.txt"});
  EXPECT_EQ(zero.status, 0);
  ToolResult bad = box.run({"--merge", "--format=gnu", "list"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("list is not a JSON report of icaddlint"), std::string::npos) << bad.err;

  // The README's recipe with GNU parallel, four shards on this machine.
  if (::access("/usr/bin/parallel", X_OK) != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (apt-get install parallel); its recipe was not run";
  }
  std::string tool = toolPath();
  ToolResult engine = box.runProgram(
      "/bin/sh",
      {"sh", "-c",
       "parallel --will-cite --joblog J --resume-failed -S : \"" + tool +
           " --check --format=json --exit-zero --files-from list --shard {}/4 > shard-{}.json\" ::: "
           "1 2 3 4; " +
           tool + " --merge --format=gnu shard-*.json"});
  ToolResult single = box.run({"--check", "--format=gnu", "-q", "--files-from", "list"});
  EXPECT_EQ(engine.status, single.status) << engine.err;
  EXPECT_EQ(engine.out, single.out);
}

// Names that are not UTF-8 read in a JSON report's "name" as UTF-8 ones
// may; the shards' nameBytes keep them apart, so the joined report is
// still the one run's.
TEST(ManyFiles, ShardsJoinedKeepNamesThatAreNotUtf8) {
  Sandbox box;
  const std::string names[] = {"a\xFF.txt", "a\xC3\xBF.txt", "b\xE9.txt"};
  for (const std::string& name : names) box.write(name, kFaulty);
  box.write("list", names[0] + "\n" + names[1] + "\n" + names[2] + "\n");
  std::vector<std::string> shards;
  for (int k = 1; k <= 2; ++k) {
    std::string shard = "shard-" + std::to_string(k) + ".json";
    ToolResult part = box.run({"--check", "--format=json", "-q", "--exit-zero", "--files-from", "list",
                               "--shard", std::to_string(k) + "/2", "--report=" + shard});
    EXPECT_EQ(part.status, 0) << part.err;
    shards.push_back(shard);
  }
  for (const char* format : {"--format=json", "--format=gnu"}) {
    ToolResult single = box.run({"--check", format, "-q", "--files-from", "list"});
    EXPECT_EQ(single.status, 1) << single.err;
    std::vector<std::string> merge = {"--merge", format};
    merge.insert(merge.end(), shards.begin(), shards.end());
    ToolResult joined = box.run(merge);
    EXPECT_EQ(joined.status, 1) << joined.err;
    EXPECT_EQ(joined.out, single.out) << format;
  }
}

// Colour on a terminal (a pseudo-terminal made by script), never in a pipe,
// as --color, NO_COLOR and FORCE_COLOR say.
TEST(ManyFiles, ColourOnATerminalOnly) {
  Sandbox box;
  box.write("a.txt", kFaulty);
  const std::string red = "\033[1;31merror\033[m";
  ToolResult pipe = box.run({"--format=gnu", "a.txt"});
  EXPECT_EQ(pipe.out.find('\033'), std::string::npos);
  ToolResult always = box.run({"--format=gnu", "--color=always", "a.txt"});
  EXPECT_NE(always.out.find(red), std::string::npos) << always.out;
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script (bsdutils) is not installed";
  // A chroot without /dev/pts gives script no terminal to make.
  ToolResult tty = box.runProgram("/usr/bin/script", {"script", "-qec", "tty", "/dev/null"});
  if (tty.out.find("/dev/pts/") == std::string::npos)
    GTEST_SKIP() << "script could make no pseudo-terminal here (is /dev/pts mounted?): " << tty.out
                 << tty.err;
  std::string tool = toolPath();
  auto onTerminal = [&](const std::string& env, const std::string& options) {
    return box.runProgram(
        "/usr/bin/script",
        {"script", "-qec", "env " + env + " " + tool + " --format=gnu " + options + " a.txt", "/dev/null"});
  };
  EXPECT_NE(onTerminal("TERM=xterm", "").out.find(red), std::string::npos);
  EXPECT_EQ(onTerminal("TERM=xterm NO_COLOR=1", "").out.find('\033'), std::string::npos);
  EXPECT_EQ(onTerminal("TERM=xterm", "--color=never").out.find('\033'), std::string::npos);
  EXPECT_EQ(onTerminal("TERM=dumb", "").out.find('\033'), std::string::npos);
  EXPECT_NE(
      box.runProgram("/usr/bin/env", {"env", "FORCE_COLOR=1", tool, "--format=gnu", "a.txt"}).out.find(red),
      std::string::npos);
}

// A new target gets the permissions the umask leaves, however it is made;
// nothing is left beside it.
TEST(ManyFiles, NewTargetsTakeThePermissionsOfTheUmask) {
  Sandbox box;
  box.write("a.txt", kFaulty);
  box.write("b.txt", kClean);
  mode_t old = ::umask(027);
  ToolResult classic = box.run({"a.txt", "a.new", "a.report", "/f"});
  ToolResult many = box.run({"--fix", "--output-dir=out", "a.txt", "b.txt"});
  ::umask(old);
  EXPECT_EQ(classic.status, 1);
  EXPECT_EQ(many.status, 0);  // the copies keep only warnings
  for (const char* name : {"a.new", "a.report", "out/a.txt", "out/b.txt"})
    EXPECT_EQ(fs::status(box.path(name)).permissions(), fs::perms(0640)) << name;
  EXPECT_EQ(box.read("out/a.txt"), box.read("a.new"));
  EXPECT_TRUE(scratchFiles(box.path("out")).empty());
  EXPECT_TRUE(scratchFiles(box.dir()).empty());
}

// An interrupted run in place, on several threads: every source is as it
// was or wholly repaired, and no scratch file is left.
TEST(ManyFiles, AnInterruptedRunInPlaceLeavesEverySourceWhole) {
  Sandbox box;
  std::string source = "<h1>Long</h1>\n";
  while (source.size() < 6'000'000) source += "<para>Some <b>bold text &amp; more.</para>\n";
  const int kFiles = 8;
  std::vector<std::string> args{"--fix", "--in-place", "-j", "4"};
  for (int i = 0; i < kFiles; ++i) {
    box.write(sourceName(i), source);
    args.push_back(sourceName(i));
  }
  box.write("model.txt", source);
  ASSERT_EQ(box.run({"--fix", "-o", "repaired.txt", "model.txt"}).status, 0);
  const std::string repaired = box.read("repaired.txt");
  ASSERT_NE(repaired, source);
  for (int signalNumber : {SIGTERM, SIGINT}) {
    for (int i = 0; i < kFiles; ++i) box.write(sourceName(i), source);
    Spawned run = spawnTool(box, args);
    ASSERT_GT(run.pid, 0);
    for (int wait = 0; wait < 20'000 && scratchFiles(box.dir()).size() < 2; ++wait)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    EXPECT_GE(scratchFiles(box.dir()).size(), 2u) << "the fix run never began";
    ::kill(run.pid, signalNumber);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(scratchFiles(box.dir()), std::vector<std::string>{}) << signalNumber;
    int whole = 0;
    for (int i = 0; i < kFiles; ++i) {
      std::string now = box.read(sourceName(i));
      EXPECT_TRUE(now == source || now == repaired) << i << " has " << now.size() << " bytes";
      whole += now == source;
    }
    EXPECT_GT(whole, 0) << "the run ended before the interrupt";
  }
}

// Standard input as "-": read once, named "-" in the formats for tools and
// "standard input" over its text report.
TEST(ManyFiles, StandardInput) {
  Sandbox box;
  box.write("a.txt", kClean);
  ToolResult gnu = box.runWithInput(kFaulty, {"--format=gnu", "-"});
  EXPECT_EQ(gnu.status, 1);
  EXPECT_NE(gnu.out.find("-:2:"), std::string::npos) << gnu.out;
  ToolResult text = box.runWithInput(kFaulty, {"--check", "a.txt", "-"});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("==> standard input <==\r\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("==> a.txt <==\r\n"), 0u) << text.out;
  ToolResult fix = box.runWithInput(kFaulty, {"--fix", "-o", "out.txt", "-", "--report=r.rep"});
  EXPECT_EQ(fix.status, 0);  // the copy keeps only warnings
  box.write("in.txt", kFaulty);
  ASSERT_EQ(box.run({"in.txt", "classic.txt", "/f"}).status, 1);
  EXPECT_EQ(box.read("out.txt"), box.read("classic.txt"));
  EXPECT_EQ(scratchFiles(box.dir()), std::vector<std::string>{});
}

// The problem matcher shipped for GitHub Actions takes every error and
// warning line of the gnu format, with its parts.
TEST(ManyFiles, TheProblemMatcherTakesGnuLines) {
  std::ifstream file(std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/ci/icaddlint-problem-matcher.json");
  std::ostringstream json;
  json << file.rdbuf();
  std::smatch found;
  std::string text = json.str();
  ASSERT_TRUE(std::regex_search(text, found, std::regex("\"regexp\": \"((?:[^\"\\\\]|\\\\.)*)\"")));
  std::string pattern;
  for (std::size_t i = 0; i < found[1].str().size(); ++i) {
    char c = found[1].str()[i];
    if (c == '\\') c = found[1].str()[++i];
    pattern += c;
  }
  std::regex matcher(pattern);
  Sandbox box;
  fs::create_directories(box.path("dir name"));
  box.write("dir name/in.txt", kFaulty + "<foo> a > b\r\n");
  ToolResult gnu = box.run({"--format=gnu", "dir name/in.txt"});
  std::istringstream out(gnu.out);
  int matched = 0;
  for (std::string line; std::getline(out, line);) {
    std::smatch parts;
    bool isNote = line.find(": note: ") != std::string::npos;
    EXPECT_EQ(std::regex_match(line, parts, matcher), !isNote) << line;
    if (isNote) continue;
    ++matched;
    EXPECT_EQ(parts[1].str(), "dir name/in.txt");
    EXPECT_GT(std::stol(parts[2].str()), 0);
    EXPECT_EQ(line.substr(line.size() - parts[6].str().size() - 1), parts[6].str() + "]");
  }
  EXPECT_GE(matched, 3) << gnu.out;
}

// The hook file, run for real by pre-commit over a small git repository.
TEST(ManyFiles, ThePreCommitHookRuns) {
  if (::access("/usr/bin/pre-commit", X_OK) != 0 || ::access("/usr/bin/git", X_OK) != 0)
    GTEST_SKIP() << "pre-commit or git is not installed (apt-get install pre-commit)";
  Sandbox box;
  std::string source = std::getenv("ICADDLINT_SOURCE_DIR");
  // The hook's repository: the shipped hook file alone, committed.
  Sandbox hooks;
  hooks.write(".pre-commit-hooks.yaml", [&] {
    std::ifstream in(source + "/.pre-commit-hooks.yaml");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }());
  auto git = [](const Sandbox& where, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"git", "-c", "user.name=t", "-c", "user.email=t@t", "-c", "init.defaultBranch=main"});
    return where.runProgram("/usr/bin/git", args);
  };
  ASSERT_EQ(git(hooks, {"init", "-q"}).status, 0);
  ASSERT_EQ(git(hooks, {"add", ".pre-commit-hooks.yaml"}).status, 0);
  ASSERT_EQ(git(hooks, {"commit", "-q", "-m", "hooks"}).status, 0);

  ASSERT_EQ(git(box, {"init", "-q"}).status, 0);
  box.write("good.txt", kClean);
  box.write("bad.TXT", kFaulty);
  box.write("other.md", "<para> not checked\n");
  ASSERT_EQ(git(box, {"add", "good.txt", "bad.TXT", "other.md"}).status, 0);
  // pre-commit finds icaddlint on the PATH, in the build tree here, and
  // keeps its cache inside the sandbox.
  std::string path = fs::path(toolPath()).parent_path().string() + ":/usr/bin:/bin";
  std::vector<std::string> run{"/usr/bin/env",        "PATH=" + path, "PRE_COMMIT_HOME=" + box.path(".cache"),
                               "/usr/bin/pre-commit", "try-repo",     hooks.dir(),
                               "icaddlint",           "--files"};
  std::vector<std::string> good = run;
  good.push_back("good.txt");
  ToolResult passed = box.runProgram("/usr/bin/env", good);
  EXPECT_EQ(passed.status, 0) << passed.out << passed.err;
  std::vector<std::string> all = run;
  all.insert(all.end(), {"good.txt", "bad.TXT", "other.md"});
  ToolResult failed = box.runProgram("/usr/bin/env", all);
  EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
  EXPECT_NE(failed.out.find("bad.TXT:2:"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("other.md:"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("good.txt:"), std::string::npos) << failed.out;
}

}  // namespace
}  // namespace icaddlint::testing
