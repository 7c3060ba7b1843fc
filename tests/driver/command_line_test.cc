#include <gtest/gtest.h>

#include "driver/command_line.h"

namespace icaddlint {
namespace {

TEST(ModernCommandLine, TheFormIsChosenByADash) {
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "in.txt", "out.txt", "/f"}));
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "-"}));
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "?"}));
  EXPECT_TRUE(isModernCommandLine({"icaddlint", "in.txt", "--format=gnu"}));
  EXPECT_TRUE(isModernCommandLine({"icaddlint", "-o", "x", "in.txt"}));
}

struct ModernCase {
  std::vector<std::string> args;
  std::string source;
  std::string target;  // "" for none
  std::string report;
  ReportFormat format;
  std::string flags;  // f g c a p m h, the ones set
};

std::string flagsOf(const RunOptions& o) {
  std::string letters;
  for (auto [set, letter] : {std::pair{o.fixMode, 'f'}, {o.globalReplace, 'g'}, {o.softReturns, 'c'},
                             {o.keepAttributes, 'a'}, {o.insertParagraphs, 'p'}, {o.macHighBit, 'm'},
                             {o.pcHighBit, 'h'}})
    if (set) letters += letter;
  return letters;
}

TEST(ModernCommandLine, ModernOptionsStandAnywhere) {
  const ModernCase cases[] = {
      {{"icaddlint", "--format=json", "in.txt"}, "in.txt", "", "", ReportFormat::kJson, ""},
      {{"icaddlint", "in.txt", "--format", "sarif"}, "in.txt", "", "", ReportFormat::kSarif, ""},
      {{"icaddlint", "--fix", "-o", "out.txt", "in.txt"}, "in.txt", "out.txt", "", ReportFormat::kText, "f"},
      {{"icaddlint", "-oout.txt", "in.txt", "/f/p"}, "in.txt", "out.txt", "", ReportFormat::kText, "fp"},
      {{"icaddlint", "--output=o", "--fix", "--paragraphs", "--soft-returns", "--keep-attributes",
        "--global-replace", "--encoding=mac", "--report=r", "s"},
       "s", "o", "r", ReportFormat::kText, "fgcapm"},
      {{"icaddlint", "--encoding=cp437", "--", "-odd name"}, "-odd name", "", "", ReportFormat::kText, "h"},
      {{"icaddlint", "--check", "-"}, "/dev/stdin", "", "", ReportFormat::kText, ""},
  };
  for (const ModernCase& c : cases) {
    std::string error;
    Request request = parseModernCommandLine(c.args, error);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(error, "");
    EXPECT_EQ(request.action, Request::Action::kRun);
    EXPECT_EQ(request.source, c.source);
    EXPECT_EQ(request.target.value_or(""), c.target);
    EXPECT_EQ(request.report.value_or(""), c.report);
    EXPECT_EQ(request.format, c.format);
    EXPECT_EQ(flagsOf(request.options), c.flags);
  }
}

TEST(ModernCommandLine, UsageErrorsNameTheArgument) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"icaddlint", "--frobnicate", "in.txt"}, "unknown option '--frobnicate'"},
      {{"icaddlint", "in.txt", "/z", "--check"}, "unknown option '/z'"},
      {{"icaddlint", "--format=xml", "in.txt"}, "unknown format 'xml'"},
      {{"icaddlint", "--encoding=utf-7", "in.txt"}, "unknown encoding 'utf-7'"},
      {{"icaddlint", "--fix", "in.txt"}, "--fix needs the target file: icaddlint --fix -o TARGET in.txt"},
      {{"icaddlint", "-o", "out.txt", "in.txt"}, "-o names the target of a fix run"},
      {{"icaddlint", "--check"}, "no source file given"},
      {{"icaddlint", "in.txt", "--report"}, "option '--report' needs a value"},
      {{"icaddlint", "--check", "a.txt", "b.txt"}, "one source file at a time, but 2 were given"},
      {{"icaddlint", "--fix", "-o", "", "in.txt"}, "the target file name is empty"},
      {{"icaddlint", "/m", "--encoding=cp437", "in.txt"}, "cannot be used together"},
      {{"icaddlint", "--list-tags", "in.txt"}, "--list-tags takes no source file"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    parseModernCommandLine(args, error);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A classic file list with a modern option is refused with the modern form
// of the same request.
TEST(ModernCommandLine, AClassicLineWithAModernOptionShowsTheModernForm) {
  std::string error;
  parseModernCommandLine({"icaddlint", "in.txt", "out.txt", "rep.txt", "/f", "--format=json"}, error);
  EXPECT_NE(error.find("icaddlint --fix -o out.txt --report=rep.txt --format=json in.txt"), std::string::npos)
      << error;
  error.clear();
  parseModernCommandLine({"icaddlint", "in.txt", "rep.txt", "/h", "--format=gnu"}, error);
  EXPECT_NE(error.find("icaddlint --report=rep.txt --encoding=cp437 --format=gnu in.txt"), std::string::npos)
      << error;
}

TEST(ModernCommandLine, HelpVersionAndListing) {
  std::string error;
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--help"}, error).action, Request::Action::kHelp);
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--version"}, error).action, Request::Action::kVersion);
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--list-tags", "--report=t"}, error).action,
            Request::Action::kListTags);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace icaddlint
