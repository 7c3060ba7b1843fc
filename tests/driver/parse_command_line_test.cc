// Both forms of the command line through the one parser: each argument list
// and the request it gives, or the usage error it is refused with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/memory_system.h"

namespace icaddlint::testing {
namespace {

// One argument list and the request expected of it. The rows below fill the fields by position, so
// a field added or moved here shifts the values of each row.
struct ParseCase {
  std::vector<std::string> args;
  // True in the rows that hold an argument beginning with "--". Slash options may still stand
  // among those: --fix with /h gives kCp437.
  bool modern;
  Request::Action action;
  // As the parser leaves them, not as typed: "-" becomes /dev/stdin. The classic "?" stays in the
  // list as a source, while --list-tags gives an empty list.
  std::vector<std::string> sources;
  std::string target;  // "" for none
  std::string report;  // "" for none
  bool fix;
  // kNone alone does not tell the cases apart: --check a.txt and --encoding=bytes a.txt both give
  // it, and only the next field, true for the first and false for the second, separates them.
  SourceEncoding encoding;
  bool detects;      // --encoding=auto
  std::string note;  // the first, "" for none
};

// The place of a name depends on /f: of two names the second is the report in a check but the
// target in a fix run, and a third name is then the report.
TEST(ParseCommandLine, BothFormsGiveOneRequest) {
  using A = Request::Action;
  using E = SourceEncoding;
  const ParseCase cases[] = {
      {{"icaddlint", "in.txt"}, false, A::kRun, {"in.txt"}, "", "", false, E::kNone, false, ""},
      {{"icaddlint", "in.txt", "rep.txt"},
       false,
       A::kRun,
       {"in.txt"},
       "",
       "rep.txt",
       false,
       E::kNone,
       false,
       ""},
      {{"icaddlint", "in.txt", "out.txt", "rep.txt", "/f"},
       false,
       A::kRun,
       {"in.txt"},
       "out.txt",
       "rep.txt",
       true,
       E::kNone,
       false,
       ""},
      // The names keep their places whatever options follow, and /m wins over /h.
      {{"icaddlint", "in.txt", "out.txt", "/f/h", "/m"},
       false,
       A::kRun,
       {"in.txt"},
       "out.txt",
       "",
       true,
       E::kMac,
       false,
       ""},
      {{"icaddlint", "in.txt", "/p/c"},
       false,
       A::kRun,
       {"in.txt"},
       "",
       "",
       false,
       E::kNone,
       false,
       "warning: /p /c act only in a fix run (with /f); this check goes on as if they were not given"},
      {{"icaddlint", "?"}, false, A::kListTags, {"?"}, "", "", false, E::kNone, false, ""},
      {{"icaddlint", "in.txt", "/u"}, false, A::kRun, {"in.txt"}, "", "", false, E::kUtf8, false, ""},
      // The modern form guesses the encoding unless one is named.
      {{"icaddlint", "--check", "a.txt", "b.txt"},
       true,
       A::kRun,
       {"a.txt", "b.txt"},
       "",
       "",
       false,
       E::kNone,
       true,
       ""},
      {{"icaddlint", "--encoding=bytes", "a.txt"},
       true,
       A::kRun,
       {"a.txt"},
       "",
       "",
       false,
       E::kNone,
       false,
       ""},
      {{"icaddlint", "--fix", "-o", "out.txt", "/h", "-"},
       true,
       A::kRun,
       {"/dev/stdin"},
       "out.txt",
       "",
       true,
       E::kCp437,
       false,
       ""},
      {{"icaddlint", "--report=r.json", "--format=json", "--encoding=utf-16", "x"},
       true,
       A::kRun,
       {"x"},
       "",
       "r.json",
       false,
       E::kUtf16,
       false,
       ""},
      {{"icaddlint", "--list-tags"}, true, A::kListTags, {}, "", "", false, E::kNone, true, ""},
      {{"icaddlint", "--show-config", "a.txt"},
       true,
       A::kShowConfig,
       {"a.txt"},
       "",
       "",
       false,
       E::kNone,
       true,
       ""},
  };
  for (const ParseCase& c : cases) {
    // A new world for each row, with no files in it. The sources named need not exist for a
    // command line to parse, and a report name that is not there yet is accepted.
    MemorySystem world;
    std::string error;
    Request request = parseCommandLine(c.args, world, error);
    // Adds the argument list to the message of each check below that fails, until this turn of the
    // loop ends.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(error, "");
    EXPECT_EQ(request.modern, c.modern);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.sources, c.sources);
    // An absent name and an empty one both compare as "" here, so this check cannot tell them
    // apart.
    EXPECT_EQ(request.target.value_or(""), c.target);
    EXPECT_EQ(request.report.value_or(""), c.report);
    EXPECT_EQ(request.options.fixMode, c.fix);
    EXPECT_EQ(request.options.settings.encoding, c.encoding);
    EXPECT_EQ(request.options.detectEncoding, c.detects);
    // front() may not be called on an empty vector, hence the test first. Only the first note is
    // compared; a second one would pass unnoticed.
    EXPECT_EQ(request.notes.empty() ? std::string() : request.notes.front(), c.note);
  }
}

TEST(ParseCommandLine, UsageErrorsOfBothForms) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"icaddlint", "a.txt", "b.txt", "c.txt"},
       "'c.txt' is one file name too many: the classic command line takes SOURCE [REPORT], or SOURCE TARGET "
       "[REPORT] /f; to check several files write: icaddlint --check FILE..."},
      {{"icaddlint", "in.txt", "/f"}, "a fix run needs a target file; see icaddlint --help"},
      {{"icaddlint", "in.txt", "/u/w"},
       "/u (--encoding=utf-8) and /w (--encoding=windows-1252) name different encodings; give only the one "
       "the "
       "source is written in"},
      // A chapter caught by a glob is not taken for the report.
      {{"icaddlint", "in.txt", "chapter.txt"},
       "chapter.txt exists and is not an icaddlint report; not overwritten. To check both files write: "
       "icaddlint "
       "--check in.txt chapter.txt"},
      {{"icaddlint", "in.txt", "out.txt", "chapter.txt", "/f"},
       "chapter.txt exists and is not an icaddlint report; not overwritten"},
      {{"icaddlint", "--encoding=mac", "/h", "in.txt"},
       "--encoding=mac and --encoding=cp437 (/m and /h) cannot be used together"},
      {{"icaddlint", "--fix", "in.txt"}, "--fix needs the target file: icaddlint --fix -o TARGET in.txt"},
  };
  for (const Case& c : cases) {
    MemorySystem world;
    // Both files stand in the world for each row, but only the rows naming chapter.txt as the
    // report depend on its content: it exists and is no report, so it is refused. Without /f the
    // message adds how to check both files; with /f it does not.
    world.files["in.txt"] = "<para>x</para>\n";
    world.files["chapter.txt"] = "<h1>Another chapter</h1>\n";
    std::string error;
    // The request returned is dropped, as only the error text matters for a refused line.
    parseCommandLine(c.args, world, error);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace icaddlint::testing
