/*
 * Checks how the words of a command line are sorted into a form and turned into a Request. Each
 * list begins with the program name, as argv does, and no test makes the files it names. Two
 * predicates decide the form; the other tests call parseModernCommandLine and look at the Request
 * it returns or at the text it leaves in the error argument, where an empty text means the line
 * was accepted. To keep a table row short, flagsOf and a local describe turn the fields of a
 * Request into one string, which is compared whole.
 */
#include <gtest/gtest.h>

#include "driver/command_line.h"

namespace icaddlint {
namespace {

// A dash with something after it makes the line modern, wherever it stands. A dash alone does not,
// so "icaddlint -" is classic, although a line that is modern for another reason reads "-" as
// standard input.
TEST(ModernCommandLine, TheFormIsChosenByADash) {
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "in.txt", "out.txt", "/f"}));
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "-"}));
  EXPECT_FALSE(isModernCommandLine({"icaddlint", "?"}));
  EXPECT_TRUE(isModernCommandLine({"icaddlint", "in.txt", "--format=gnu"}));
  EXPECT_TRUE(isModernCommandLine({"icaddlint", "-o", "x", "in.txt"}));
}

// One line and what the parser must make of it. The flags are compared as one string, so a switch
// that is set without being expected fails the row as surely as one that is missing.
struct ModernCase {
  std::vector<std::string> args;
  std::string source;
  std::string target;  // "" for none
  std::string report;
  ReportFormat format;
  std::string flags;  // f g c a p m h, the ones set
};

// The letters come out in the order of this table, not of the arguments: the row that gives
// --paragraphs before --soft-returns still expects "fgcapm". Rows must list them in this order.
std::string flagsOf(const RunOptions& o) {
  std::string letters;
  // The first pair is written with its type, from which the type of the whole list is deduced; the
  // bare braces after it could not supply one.
  for (auto [set, letter] : {std::pair{o.fixMode, 'f'},
                             {o.settings.globalReplace, 'g'},
                             {o.settings.softReturns, 'c'},
                             {o.settings.keepAttributes, 'a'},
                             {o.settings.insertParagraphs, 'p'},
                             {o.named.has(SourceEncoding::kMac), 'm'},
                             {o.named.has(SourceEncoding::kCp437), 'h'}})
    if (set) letters += letter;
  return letters;
}

TEST(ModernCommandLine, ModernOptionsStandAnywhere) {
  // The rows mix the spellings: a value joined to its option or standing as the next word, and
  // classic option texts among modern ones, where "/f/p" is two options in one word and gives
  // "fp". After "--" a word that begins with a dash is a source, and a lone "-" becomes
  // /dev/stdin.
  const ModernCase cases[] = {
      {{"icaddlint", "--format=json", "in.txt"}, "in.txt", "", "", ReportFormat::kJson, ""},
      {{"icaddlint", "in.txt", "--format", "sarif"}, "in.txt", "", "", ReportFormat::kSarif, ""},
      {{"icaddlint", "--fix", "-o", "out.txt", "in.txt"}, "in.txt", "out.txt", "", ReportFormat::kText, "f"},
      {{"icaddlint", "-oout.txt", "in.txt", "/f/p"}, "in.txt", "out.txt", "", ReportFormat::kText, "fp"},
      {{"icaddlint", "--output=o", "--fix", "--paragraphs", "--soft-returns", "--keep-attributes",
        "--global-replace", "--encoding=mac", "--report=r", "s"},
       "s",
       "o",
       "r",
       ReportFormat::kText,
       "fgcapm"},
      {{"icaddlint", "--encoding=cp437", "--", "-odd name"}, "-odd name", "", "", ReportFormat::kText, "h"},
      {{"icaddlint", "--check", "-"}, "/dev/stdin", "", "", ReportFormat::kText, ""},
  };
  for (const ModernCase& c : cases) {
    std::string error;
    Request request = parseModernCommandLine(c.args, error);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(error, "");
    EXPECT_EQ(request.action, Request::Action::kRun);
    EXPECT_EQ(request.sources.front(), c.source);
    // value_or makes an absent target and an empty one look alike. An empty name given with -o is
    // covered among the usage errors instead.
    EXPECT_EQ(request.target.value_or(""), c.target);
    EXPECT_EQ(request.report.value_or(""), c.report);
    EXPECT_EQ(request.format, c.format);
    EXPECT_EQ(flagsOf(request.options), c.flags);
  }
}

TEST(ModernCommandLine, UsageErrorsNameTheArgument) {
  // Each text is a part that the error must contain, so a row can be as short as "use one". The
  // rows also fix some limits: -j takes 1 to 64, so 0 is refused, and in a list such as
  // "unknown-tag,no-such-rule" the message names the id that is not known, not the whole list.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"icaddlint", "--frobnicate", "in.txt"}, "unknown option '--frobnicate'"},
      {{"icaddlint", "in.txt", "/z", "--check"}, "unknown option '/z'"},
      {{"icaddlint", "--format=xml", "in.txt"}, "unknown format 'xml'"},
      {{"icaddlint", "--encoding=utf-7", "in.txt"}, "unknown encoding 'utf-7'"},
      {{"icaddlint", "--column-unit=pixel", "in.txt"},
       "unknown column unit 'pixel' (known: display, byte, char)"},
      {{"icaddlint", "--max-warnings=many", "in.txt"}, "--max-warnings needs a count of warnings"},
      {{"icaddlint", "--fix", "in.txt"}, "--fix needs the target file: icaddlint --fix -o TARGET in.txt"},
      {{"icaddlint", "-o", "out.txt", "in.txt"}, "-o names the target of a fix run"},
      {{"icaddlint", "--check"}, "no source file given"},
      {{"icaddlint", "in.txt", "--report"}, "option '--report' needs a value"},
      {{"icaddlint", "--fix", "-o", "x.txt", "a.txt", "b.txt"},
       "-o names the target of one source, but 2 were given"},
      {{"icaddlint", "--fix", "-o", "x.txt", "-r", "book"},
       "-o names the target of one source, but -r was given"},
      {{"icaddlint", "--fix", "a.txt", "b.txt"}, "--output-dir DIR or --in-place"},
      {{"icaddlint", "--fix", "--in-place", "--output-dir=o", "a.txt"}, "use one"},
      {{"icaddlint", "--in-place", "a.txt"}, "--in-place says where repaired copies go and needs --fix"},
      {{"icaddlint", "--fix", "--output-dir", "o", "--backup=.orig", "a.txt"}, "add --in-place"},
      {{"icaddlint", "--fix", "--in-place", "--backup=", "a.txt"}, "--backup needs a suffix"},
      {{"icaddlint", "--fix", "--in-place", "-"}, "standard input has no file to replace"},
      {{"icaddlint", "--check", "-", "a.txt", "-"}, "standard input ('-') can be read only once"},
      {{"icaddlint", "-j", "0", "a.txt"}, "-j needs a count of jobs from 1 to 64, not '0'"},
      {{"icaddlint", "--jobs=x", "a.txt"}, "not 'x'"},
      {{"icaddlint", "--disable=unknown-tag,no-such-rule", "a.txt"}, "unknown rule id 'no-such-rule'"},
      {{"icaddlint", "--line-ends=lf", "a.txt"}, "unknown line ends 'lf'"},
      {{"icaddlint", "--ext=", "-r", "book"}, "--ext needs an extension"},
      {{"icaddlint", "--fix", "-o", "", "in.txt"}, "the target file name is empty"},
      {{"icaddlint", "/m", "--encoding=cp437", "in.txt"}, "cannot be used together"},
      {{"icaddlint", "--list-tags", "in.txt"}, "--list-tags takes no source file"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    // The Request is dropped, since these rows are about the message alone.
    parseModernCommandLine(args, error);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A classic file list with a modern option is refused with the modern form
// of the same request.
TEST(ModernCommandLine, AClassicLineWithAModernOptionShowsTheModernForm) {
  std::string error;
  // Written as the classic form reads and writes: bytes, CR LF line ends.
  parseModernCommandLine({"icaddlint", "in.txt", "out.txt", "rep.txt", "/f", "--format=json"}, error);
  EXPECT_NE(
      error.find("if this is meant as a classic command line (SOURCE TARGET REPORT /f), write it in the "
                 "modern form: icaddlint --fix --repair=classic -o out.txt --line-ends=crlf --report=rep.txt "
                 "--encoding=bytes --format=json in.txt"),
      std::string::npos)
      << error;
  // Emptied so that the text found below can only come from the next call.
  error.clear();
  parseModernCommandLine({"icaddlint", "in.txt", "out.txt", "/f/p", "--format=gnu"}, error);
  // With two files there is no --report in the answer, and the /p of "/f/p" appears as
  // --paragraphs. The source moves to the end, behind the options.
  EXPECT_NE(error.find("icaddlint --fix --repair=classic -o out.txt --line-ends=crlf --paragraphs "
                       "--encoding=bytes --format=gnu in.txt"),
            std::string::npos)
      << error;
  // A check writes nothing but its report, so a list of files is checked.
  error.clear();
  // There is no /f here, so the line is accepted: rep.txt, which would be the report in the
  // classic form, becomes a second source.
  Request check = parseModernCommandLine({"icaddlint", "in.txt", "rep.txt", "/h", "--format=gnu"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(check.sources, (std::vector<std::string>{"in.txt", "rep.txt"}));
}

// The options of a run of many files, and what each sets.
TEST(ModernCommandLine, OptionsForManyFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string what;  // the fields set, as describe() shows them
  };
  // Apart from the sources, a field is written only when it differs from its default. A row
  // therefore also proves that the other fields shown here were left alone.
  auto describe = [](const Request& r) {
    std::string text = "sources=";
    for (const std::string& source : r.sources) text += source + ";";
    if (r.recursive) text += " -r";
    // The default list is "txt" alone. --ext adds to it: "TAG,.text" and then "md" give
    // txt;tag;text;md; with capitals lowered, the leading dot dropped and the order kept.
    if (r.extensions != std::vector<std::string>{"txt"}) {
      text += " ext=";
      for (const std::string& extension : r.extensions) text += extension + ";";
    }
    if (r.outputDirectory) text += " dir=" + *r.outputDirectory;
    if (r.target) text += " -o=" + *r.target;
    if (r.inPlace) text += " in-place";
    if (r.backupSuffix) text += " backup=" + *r.backupSuffix;
    if (r.lineEnds == LineEnds::kCrLf) text += " crlf";
    // 0 means that no count was asked for. It cannot be confused with a request, because the
    // parser refuses "-j 0".
    if (r.jobs != 0) text += " j=" + std::to_string(r.jobs);
    for (const std::string& rule : r.disabledRules) text += " off=" + rule;
    if (r.quiet) text += " -q";
    if (r.noProgress) text += " no-progress";
    return text;
  };
  // Repeated options differ in effect: of "-j8 --jobs=2" the last one counts and gives 2, while
  // the rules of each --disable are added to those before.
  const Case cases[] = {
      {{"icaddlint", "--check", "a.txt", "b.txt", "c.txt"}, "sources=a.txt;b.txt;c.txt;"},
      {{"icaddlint", "-r", "book", "--ext=TAG,.text", "--ext", "md"},
       "sources=book; -r ext=txt;tag;text;md;"},
      {{"icaddlint", "--recursive", "--fix", "--output-dir", "out", "book"}, "sources=book; -r dir=out"},
      {{"icaddlint", "--fix", "--in-place", "--backup=.orig", "a", "b"},
       "sources=a;b; in-place backup=.orig"},
      {{"icaddlint", "--fix", "-o", "x", "--line-ends=crlf", "a"}, "sources=a; -o=x crlf"},
      {{"icaddlint", "-j", "3", "a", "b"}, "sources=a;b; j=3"},
      {{"icaddlint", "-j8", "--jobs=2", "a"}, "sources=a; j=2"},
      {{"icaddlint", "--disable=unknown-tag,short-lines", "--disable", "blank-lines", "a"},
       "sources=a; off=unknown-tag off=short-lines off=blank-lines"},
      {{"icaddlint", "-q", "--no-progress", "-", "a"}, "sources=/dev/stdin;a; -q no-progress"},
      {{"icaddlint", "--quiet", "--", "-j"}, "sources=-j; -q"},
  };
  for (const Case& c : cases) {
    std::string error;
    Request request = parseModernCommandLine(c.args, error);
    EXPECT_EQ(error, "") << c.what;
    EXPECT_EQ(describe(request), c.what);
  }
}

// These three need no source file, while --check without one is an error. --list-tags may still be
// given a report to write to.
TEST(ModernCommandLine, HelpVersionAndListing) {
  std::string error;
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--help"}, error).action, Request::Action::kHelp);
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--version"}, error).action, Request::Action::kVersion);
  EXPECT_EQ(parseModernCommandLine({"icaddlint", "--list-tags", "--report=t"}, error).action,
            Request::Action::kListTags);
  EXPECT_EQ(error, "");
}

// --lsp must come first, and of the words tried after it --stdio is accepted and a file name is
// not.
TEST(ModernCommandLine, TheLanguageServerStandsAlone) {
  EXPECT_TRUE(isLanguageServerCommandLine({"icaddlint", "--lsp"}));
  EXPECT_TRUE(isLanguageServerCommandLine({"icaddlint", "--lsp", "--stdio"}));
  EXPECT_FALSE(isLanguageServerCommandLine({"icaddlint", "--lsp", "book.txt"}));
  EXPECT_FALSE(isLanguageServerCommandLine({"icaddlint", "--check", "--lsp"}));
  std::string error;
  // The predicate turns this line down, and the modern parser then says why.
  parseModernCommandLine({"icaddlint", "--lsp", "book.txt"}, error);
  EXPECT_NE(error.find("--lsp takes no other argument"), std::string::npos);
}

}  // namespace
}  // namespace icaddlint
