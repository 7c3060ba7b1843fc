#include "driver/command_line.h"

#include <string_view>

namespace icaddlint {

namespace {

struct FlagOption {
  const char* longName;
  char slashLetter;
  bool RunOptions::*flag;
};

constexpr FlagOption kFlags[] = {
    {"--fix", 'f', &RunOptions::fixMode},
    {"--global-replace", 'g', &RunOptions::globalReplace},
    {"--soft-returns", 'c', &RunOptions::softReturns},
    {"--keep-attributes", 'a', &RunOptions::keepAttributes},
    {"--paragraphs", 'p', &RunOptions::insertParagraphs},
    {nullptr, 'm', &RunOptions::macHighBit},
    {nullptr, 'h', &RunOptions::pcHighBit},
    {nullptr, 'u', &RunOptions::utf8},
    {nullptr, 'w', &RunOptions::windows1252},
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The same request written in the modern form, for a line that mixes both.
std::string modernFormOf(const Request& request, const std::vector<std::string>& sources) {
  std::string line = "icaddlint";
  const RunOptions& o = request.options;
  bool fix = o.fixMode;
  if (fix) line += " --fix";
  if (fix && sources.size() > 1) line += " -o " + sources[1];
  std::size_t reportIndex = fix ? 2 : 1;
  if (sources.size() > reportIndex) line += " --report=" + sources[reportIndex];
  if (o.insertParagraphs) line += " --paragraphs";
  if (o.softReturns) line += " --soft-returns";
  if (o.keepAttributes) line += " --keep-attributes";
  if (o.globalReplace) line += " --global-replace";
  if (o.macHighBit) line += " --encoding=mac";
  else if (o.pcHighBit) line += " --encoding=cp437";
  else if (o.newEncoding() != SourceEncoding::kNone)
    line += std::string(" --encoding=") + sourceEncodingName(o.newEncoding());
  if (request.format != ReportFormat::kText)
    line += std::string(" --format=") + reportFormatName(request.format);
  if (!sources.empty()) line += " " + sources[0];
  return line;
}

bool setEncoding(std::string_view name, RunOptions& options, std::string& error) {
  SourceEncoding encoding = SourceEncoding::kNone;
  if (!sourceEncodingByName(name, encoding)) {
    error = "unknown encoding '" + std::string(name) + "' (known: " + sourceEncodingNames() + ")";
    return false;
  }
  switch (encoding) {
    case SourceEncoding::kNone:
    case SourceEncoding::kCp437:
      options.pcHighBit = true;
      break;
    case SourceEncoding::kMac:
      options.macHighBit = true;
      break;
    case SourceEncoding::kUtf8:
      options.utf8 = true;
      break;
    case SourceEncoding::kWindows1252:
      options.windows1252 = true;
      break;
    case SourceEncoding::kLatin1:
      options.latin1 = true;
      break;
    case SourceEncoding::kUtf16:
      options.utf16 = true;
      break;
  }
  return true;
}

}  // namespace

bool isModernCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].size() > 1 && args[i][0] == '-') return true;
  return false;
}

Request parseModernCommandLine(const std::vector<std::string>& args, std::string& error) {
  Request request;
  std::vector<std::string> sources;
  bool optionsEnded = false;
  bool listTags = false;
  for (std::size_t i = 1; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || (arg[0] != '-' && !isOptionGroup(arg))) {
      sources.push_back(arg == "-" ? "/dev/stdin" : arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (isOptionGroup(arg)) {
      for (std::size_t k = 0; k < arg.size() && error.empty(); k += 2) {
        const FlagOption* found = nullptr;
        for (const FlagOption& flag : kFlags)
          if (flag.slashLetter == arg[k + 1]) found = &flag;
        if (found == nullptr) error = "unknown option '" + arg.substr(k, 2) + "'";
        else request.options.*found->flag = true;
      }
      continue;
    }
    // The value of "--name=value", "-oFILE", or of the next argument.
    auto value = [&](std::string_view name, std::string& into) {
      if (arg.size() > name.size() && arg[name.size()] == '=' && startsWith(arg, name)) {
        into = arg.substr(name.size() + 1);
        return true;
      }
      if (arg != name) return false;
      if (i + 1 == args.size()) {
        error = "option '" + arg + "' needs a value";
      } else {
        into = args[++i];
      }
      return true;
    };
    bool known = false;
    for (const FlagOption& flag : kFlags) {
      if (flag.longName == nullptr || arg != flag.longName) continue;
      request.options.*flag.flag = true;
      known = true;
    }
    if (known) continue;
    std::string text;
    if (arg == "--help") {
      request.action = Request::Action::kHelp;
    } else if (arg == "--version") {
      request.action = Request::Action::kVersion;
    } else if (arg == "--list-tags") {
      listTags = true;
    } else if (arg == "--check") {
      // Only selects the modern form.
    } else if (startsWith(arg, "-o") && arg.size() > 2 && arg[2] != '=') {
      request.target = arg.substr(2);
    } else if (value("-o", text) || value("--output", text)) {
      if (error.empty()) request.target = text;
    } else if (value("--report", text)) {
      if (error.empty()) request.report = text;
    } else if (value("--format", text)) {
      if (error.empty() && !reportFormatByName(text, request.format))
        error = "unknown format '" + text + "' (known: text, gnu, json, sarif)";
    } else if (value("--encoding", text)) {
      if (error.empty()) setEncoding(text, request.options, error);
    } else {
      error = "unknown option '" + arg + "'";
    }
  }
  if (!error.empty()) return request;
  if (request.action == Request::Action::kHelp || request.action == Request::Action::kVersion)
    return request;
  const RunOptions& o = request.options;
  if (o.macHighBit && o.pcHighBit) {
    error = "--encoding=mac and --encoding=cp437 (/m and /h) cannot be used together";
  } else if (std::string conflict = encodingConflict(o); !conflict.empty()) {
    error = conflict;
  } else if (listTags) {
    request.action = Request::Action::kListTags;
    if (!sources.empty()) error = "--list-tags takes no source file";
  } else if (sources.size() > 1) {
    error = "one source file at a time, but " + std::to_string(sources.size()) +
            " were given; a file list such as this is written: " + modernFormOf(request, sources);
  } else if (sources.empty()) {
    error = "no source file given";
  } else if (o.fixMode && !request.target) {
    error = "--fix needs the target file: icaddlint --fix -o TARGET " + sources[0];
  } else if (!o.fixMode && request.target) {
    error = "-o names the target of a fix run: icaddlint --fix -o " + *request.target + " " + sources[0];
  } else if (request.target && request.target->empty()) {
    error = "the target file name is empty";
  }
  if (!sources.empty()) request.source = sources[0];
  return request;
}

std::string helpText(const std::string& programName) {
  const std::string& n = programName;
  return "Usage: " + n + " [OPTION]... SOURCE\n"
         "       " + n + " --fix -o TARGET [OPTION]... SOURCE\n"
         "       " + n + " SOURCE [REPORT]                      (classic form)\n"
         "       " + n + " SOURCE TARGET [REPORT] /f [/p/c/a/g/h/m/u/w]  (classic form)\n"
         "Checks a text file tagged to the ICADD/Texas standards; with --fix writes a\n"
         "repaired copy. A command line with an argument that begins with '-' is read in\n"
         "the modern form below; any other in the classic form.\n"
         "\n"
         "  --check                 check (the default; selects the modern form)\n"
         "  --fix, /f               write a repaired copy of SOURCE to TARGET\n"
         "  -o, --output=TARGET     the repaired copy's file (with --fix)\n"
         "  --report=FILE           write the report to FILE (default: standard output)\n"
         "  --format=FORMAT         text (the classic report, default), gnu\n"
         "                          (FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE-ID]),\n"
         "                          json, or sarif (SARIF 2.1.0)\n"
         "  --paragraphs, /p        insert <para> in front of untagged text (fix run)\n"
         "  --soft-returns, /c      the source has soft returns: no closing at line ends\n"
         "  --keep-attributes, /a   keep the attributes of paired start tags (fix run)\n"
         "  --global-replace, /g    first rewrite the source by the rules of IMPROVE.RUL\n"
         "  --encoding=utf-8, /u    read SOURCE as UTF-8: each character that is not ASCII\n"
         "                          becomes its entity (&eacute;), or &#x20AC; with none\n"
         "  --encoding=windows-1252, /w  the same for Windows-1252 (alias cp1252);\n"
         "                          also latin-1 (iso-8859-1) and utf-16 (with its BOM)\n"
         "  --encoding=cp437, /h    translate PC (code page 437) high-bit characters\n"
         "  --encoding=mac, /m      translate Macintosh high-bit characters\n"
         "  --list-tags             list the ICADD/Texas tag set (classic: " + n + " '?')\n"
         "  --help                  show this text\n"
         "  --version               show the version\n"
         "  --                      end of options: every later argument is a file\n"
         "A source of '-' is standard input.\n"
         "\n"
         "Exit status: 0 no errors found, 1 errors found, 2 the run could not be done\n"
         "(a usage error, a file that cannot be read or written, a refused format).\n"
         "\n"
         "Examples:\n"
         "  " + n + " book.txt                       check, classic report on screen\n"
         "  " + n + " --format=gnu book.txt          one line per finding, for editors\n"
         "  " + n + " --format=sarif book.txt > book.sarif\n"
         "  " + n + " --fix -o fixed.txt --paragraphs book.txt\n"
         "See man icaddlint for every message, rule id and output format.\n";
}

}  // namespace icaddlint
