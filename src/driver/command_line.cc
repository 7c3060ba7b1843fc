/*
 * Turns an argument list into a Request, or into an error text that tells why it cannot.
 * parseCommandLine takes the modern form as soon as one argument looks like a dash option, else
 * the classic one. Both apply slash options through one table into RunOptions, where the encodings
 * named are gathered first and settled to one afterwards. The modern form reads argument by
 * argument and then judges the combination; the classic form goes by position and asks the System
 * about the report file. The Request may be half filled when the error is set, so the error has to
 * be looked at first. The help texts stand at the end.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "driver/report_guard.h"
#include "findings/finding.h"
#include "render/text.h"

namespace icaddlint {

// Both command lines are read here: the slash options they share, the
// classic form's argument rules, and the modern form's options.

// The slash options ---------------------------------------------------------

const SlashOption kSlashOptions[9] = {
    {'f', "--fix", nullptr, SourceEncoding::kNone},
    {'g', "--global-replace", &RunSettings::globalReplace, SourceEncoding::kNone},
    {'c', "--soft-returns", &RunSettings::softReturns, SourceEncoding::kNone},
    {'a', "--keep-attributes", &RunSettings::keepAttributes, SourceEncoding::kNone},
    {'p', "--paragraphs", &RunSettings::insertParagraphs, SourceEncoding::kNone},
    {'m', nullptr, nullptr, SourceEncoding::kMac},
    {'h', nullptr, nullptr, SourceEncoding::kCp437},
    {'u', nullptr, nullptr, SourceEncoding::kUtf8},
    {'w', nullptr, nullptr, SourceEncoding::kWindows1252},
};

// A row of the table is one of three kinds, told apart by what it leaves unset: a flag to switch
// on, an encoding to add to those named, or neither, which means fix mode. A new row with neither
// a flag nor an encoding would therefore start a fix run.
void applySlashOption(const SlashOption& option, RunOptions& options) {
  if (option.flag != nullptr) options.settings.*option.flag = true;
  else if (option.encoding != SourceEncoding::kNone) options.named.add(option.encoding);
  else options.fixMode = true;
}

namespace {

// Looks for each option's text in the argument, not for each text in the table, so the order
// within a group does not matter and a letter given twice counts once. Letters the table does not
// know are passed over in silence; the modern form refuses them in takeSlashOptions.
void scanArgument(std::string_view arg, RunOptions& options) {
  for (const SlashOption& option : kSlashOptions) {
    // The closing NUL ends the text that find looks for, which is two characters, such as /f.
    const char text[] = {'/', option.letter, '\0'};
    if (arg.find(text) == std::string_view::npos) continue;
    applySlashOption(option, options);
    // Taken off per option, not per argument: /f/p lowers the count by 2. parseClassicCommandLine
    // compares the place of the report with what is left.
    --options.positionalCount;
  }
}

struct EncodingOption {
  SourceEncoding encoding;
  const char* text;  // as a message names it
};

// In the order in which one wins over the others.
constexpr EncodingOption kEncodingOptions[] = {
    {SourceEncoding::kMac, "/m (--encoding=mac)"},
    {SourceEncoding::kCp437, "/h (--encoding=cp437)"},
    {SourceEncoding::kUtf8, "/u (--encoding=utf-8)"},
    {SourceEncoding::kWindows1252, "/w (--encoding=windows-1252)"},
    {SourceEncoding::kLatin1, "--encoding=latin-1"},
    {SourceEncoding::kUtf16, "--encoding=utf-16"},
};

}  // namespace

// The order of kEncodingOptions decides, not the order on the command line: with cp437 and mac
// both named, mac is taken. "bytes" has no row there, so on its own it leaves kNone.
void settleEncoding(RunOptions& options) {
  options.settings.encoding = SourceEncoding::kNone;
  for (const EncodingOption& option : kEncodingOptions) {
    if (!options.named.has(option.encoding)) continue;
    options.settings.encoding = option.encoding;
    return;
  }
}

// Compares each encoding named with the first one in table order and words the first pair that
// disagrees; an empty text means no conflict.
std::string encodingConflict(const RunOptions& options) {
  const EncodingOption* first = nullptr;
  for (const EncodingOption& option : kEncodingOptions) {
    if (!options.named.has(option.encoding)) continue;
    if (first == nullptr) {
      // Mac with cp437 is let through, and settleEncoding then takes mac; ModernArguments::settle
      // refuses that pair itself. With /m, /h and /u given, /h is passed over and the text names
      // /m and /u.
      first = &option;
    } else if (!(first->encoding == SourceEncoding::kMac && option.encoding == SourceEncoding::kCp437)) {
      return std::string(first->text) + " and " + option.text +
             " name different encodings; give only the one the source is written in";
    }
  }
  return {};
}

// Only the slashes are checked, not the letters. "/f/p" is a group and so is "/x", while "/tmp" is
// a file name because its third character is no slash, and "/usr" likewise. An absolute path of
// one-letter names, such as "/a/b", reads as a group.
bool isOptionGroup(std::string_view arg) {
  if (arg.empty() || arg.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < arg.size(); i += 2)
    if (arg[i] != '/') return false;
  return true;
}

RunOptions scanOptions(const std::vector<std::string>& args) {
  RunOptions options;
  // The program's name is counted too, so the count can be compared directly with an index into
  // args.
  options.positionalCount = static_cast<int32_t>(args.size());
  for (std::size_t i = 1; i < args.size(); ++i)
    if (isOptionGroup(args[i])) scanArgument(args[i], options);
  // Has to wait until every argument is read, since an encoding named later may win over an
  // earlier one.
  settleEncoding(options);
  return options;
}

// The modern form ------------------------------------------------------------

namespace {

// substr cuts at the end of text, so a text shorter than prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The classic request a line that mixes both forms seems to make, written
// in the modern form: bytes read as they are, the classic fix pass and a
// copy with CR LF line ends, as the classic form reads, repairs and writes.
std::string modernFormOf(const Request& request, const std::vector<std::string>& sources) {
  // For the sources a.txt, b.txt and r.txt with /f this gives: icaddlint --fix --repair=classic -o
  // b.txt --line-ends=crlf --report=r.txt --encoding=bytes a.txt.
  std::string line = "icaddlint";
  const RunOptions& o = request.options;
  bool fix = o.fixMode;
  if (fix) line += " --fix --repair=classic";
  // By the classic order the second name is the target. Every index is tested first, as the
  // sources may be empty when --files-from was given.
  if (fix && sources.size() > 1) line += " -o " + sources[1];
  if (fix) line += " --line-ends=crlf";
  // Without a target the report moves up one place, from index 2 to 1.
  std::size_t reportIndex = fix ? 2 : 1;
  if (sources.size() > reportIndex) line += " --report=" + sources[reportIndex];
  if (o.settings.insertParagraphs) line += " --paragraphs";
  if (o.settings.softReturns) line += " --soft-returns";
  if (o.settings.keepAttributes) line += " --keep-attributes";
  if (o.settings.globalReplace) line += " --global-replace";
  if (o.settings.encoding != SourceEncoding::kNone)
    line += std::string(" --encoding=") + sourceEncodingName(o.settings.encoding);
  else line += " --encoding=bytes";
  if (request.format != ReportFormat::kText)
    line += std::string(" --format=") + reportFormatName(request.format);
  if (!sources.empty()) line += " " + sources[0];
  return line;
}

}  // namespace

// "auto" is the default, which any other encoding given overrides;
// "bytes" reads the source as it is, as the classic form does.
bool setEncodingByName(std::string_view name, RunOptions& options, std::string& error) {
  if (name == "auto") return true;
  if (name == "bytes") {
    options.named.bytes = true;
    return true;
  }
  SourceEncoding encoding = SourceEncoding::kNone;
  if (!sourceEncodingByName(name, encoding)) {
    error =
        "unknown encoding '" + std::string(name) + "' (known: auto, bytes, " + sourceEncodingNames() + ")";
    return false;
  }
  options.named.add(encoding);
  return true;
}

namespace {

// "a,b,c" into its non-empty items.
std::vector<std::string> listItems(std::string_view text) {
  // Empty items are dropped: "a,,b," gives a and b, while "," and "" give an empty list, which the
  // callers turn into an error of their own.
  std::vector<std::string> items;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes the whole rest; the loop ends after that
    // item.
    std::string_view item = text.substr(0, comma);
    if (!item.empty()) items.emplace_back(item);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return items;
}

bool setJobs(const std::string& text, unsigned& jobs, std::string& error) {
  unsigned long value = 0;
  // A text of more than 4 characters is refused from the start, whatever the loop makes of value.
  // Leading zeros pass, so "007" means 7 jobs.
  bool digits = !text.empty() && text.size() <= 4;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (!digits || value < 1 || value > kMaxJobs) {
    error = "-j needs a count of jobs from 1 to " + std::to_string(kMaxJobs) + ", not '" + text + "'";
    return false;
  }
  // Written only once the count is accepted; a refused one leaves jobs as it was.
  jobs = static_cast<unsigned>(value);
  return true;
}

// "I/N": this job's share, I from 1 to N.
bool setShard(const std::string& text, Request& request, std::string& error) {
  std::size_t slash = text.find('/');
  // At most 6 digits are taken, so stoul can neither throw nor give more than an unsigned holds.
  // The test for digits also keeps out signs and spaces, which stoul itself would accept.
  auto number = [](std::string_view digits, unsigned& into) {
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    into = static_cast<unsigned>(std::stoul(std::string(digits)));
    return true;
  };
  unsigned index = 0, count = 0;
  // The missing slash is tested first, because slash + 1 would wrap round to 0 with npos. The
  // split is at the first slash: "2/8/3" leaves "8/3" as the count and fails on its slash. "0/8"
  // and "9/8" fail on the range.
  if (slash == std::string::npos || !number(std::string_view(text).substr(0, slash), index) ||
      !number(std::string_view(text).substr(slash + 1), count) || count == 0 || index < 1 || index > count) {
    error = "--shard needs I/N with I from 1 to N, such as 2/8, not '" + text + "'";
    return false;
  }
  // Both are set together, after all tests, so a shardCount above 0 means a valid share was given;
  // settle relies on that when it refuses --merge.
  request.shardIndex = index;
  request.shardCount = count;
  return true;
}

bool setMaxWarnings(const std::string& text, std::optional<int64_t>& limit, std::string& error) {
  bool digits = !text.empty() && text.size() <= 12;
  int64_t value = 0;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    value = value * 10 + (c - '0');
  }
  if (!digits) {
    error = "--max-warnings needs a count of warnings from 0 up, not '" + text + "'";
    return false;
  }
  // Set only for a count that was accepted; 0 is a limit like any other and differs from no limit
  // given.
  limit = value;
  return true;
}

// Brings each extension to one form, lower case and without its leading dot, so ".TAG,Text" adds
// "tag" and "text". The result is read from error, which has to be empty on entry; takeValued sees
// to that.
bool addExtensions(const std::string& text, std::vector<std::string>& extensions, std::string& error) {
  std::vector<std::string> items = listItems(text);
  // There is no return here: the loop finds nothing to do, and the last line gives false because
  // error is set.
  if (items.empty()) error = "--ext needs an extension such as 'tag' or 'tag,text'";
  for (std::string item : items) {
    // Just one dot is dropped. A lone "." becomes empty and is refused below.
    if (item[0] == '.') item.erase(0, 1);
    for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (item.empty() || item.find('/') != std::string::npos) {
      error = "--ext '" + text + "' holds no extension";
      return false;
    }
    extensions.push_back(item);
  }
  return error.empty();
}

// The edits (a letter added, dropped or changed) from a to b, letter case
// aside.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the usual table is enough. After i rounds, row[j] holds the edits from the first i
  // letters of a to the first j letters of b; at the start, with no letter of a, that is j letters
  // to add.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left of the next cell. It must be saved before row[0] is overwritten
    // with i, the cost of dropping i letters.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                  std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of dropping a letter of a, adding one of b, or changing one into the other,
      // which is free when they are equal. Two swapped letters cost 2: "tga" to "tag" changes two
      // places.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      // The old row[j], gone from the row by now, is the diagonal of the next column.
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The rule id a mistyped one most likely means, or "".
std::string nearestRuleId(std::string_view id) {
  std::string nearest;
  // One more than the edits allowed, because the test below is strict. An id of 11 letters, such
  // as "unknwon-tag", allows max(2, 11 / 3) = 3 edits; one of 5 letters allows 2. Anything farther
  // off gives no suggestion.
  std::size_t best = std::max<std::size_t>(2, id.size() / 3) + 1;
  for (int r = 0; r < kRuleCount; ++r) {
    const char* candidate = ruleInfo(static_cast<Rule>(r)).id;
    std::size_t distance = editDistance(id, candidate);
    // Being strict, this keeps the first rule in the order of the rules when several are equally
    // near.
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

// Stops at the first id that is not known. The ids before it have been added by then, which does
// no matter as the error ends the parsing.
bool addDisabledRules(const std::string& text, std::vector<std::string>& disabled, std::string& error) {
  std::vector<std::string> items = listItems(text);
  if (items.empty()) error = "--disable needs a rule id such as 'unknown-tag'";
  for (const std::string& item : items) {
    Rule rule;
    if (!ruleById(item, rule)) {
      std::string nearest = nearestRuleId(item);
      error = "unknown rule id '" + item + "' in --disable" +
              (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)") +
              "; man icaddlint lists the rule ids under RULE IDS";
      return false;
    }
    disabled.push_back(item);
  }
  return error.empty();
}

void explainRule(const std::string& id, Request& request, std::string& error) {
  Rule rule;
  if (!ruleById(id, rule)) {
    // An empty id resembles no rule, so no suggestion is looked for.
    std::string nearest = id.empty() ? std::string() : nearestRuleId(id);
    error = "'" + id + "' is not a rule id" +
            (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)") +
            "; every finding of --format=gnu ends in its id, such as [tag-not-started], and man icaddlint "
            "lists them all under RULE IDS";
    return;
  }
  // This action makes ModernArguments::parse return without settle, so --explain needs no source
  // file. It is set only for a known rule.
  request.action = Request::Action::kExplain;
  request.explainedRule = id;
}

bool addExportFormats(const std::string& text, std::vector<exporting::Format>& formats, std::string& error) {
  std::vector<std::string> items = listItems(text);
  if (items.empty()) error = "--export needs a format: epub, dtbook or xhtml";
  for (const std::string& item : items) {
    exporting::Format format;
    if (!exporting::formatByName(item, format)) {
      error = "unknown export format '" + item + "' (known: epub, dtbook, xhtml)";
      return false;
    }
    // A format named twice is kept once: "epub,epub" counts as one format and still goes with -o,
    // which allows a single one.
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
  }
  return error.empty();
}

// What is wrong with an export's options, or "".
std::string exportCombinationError(const Request& request, const std::vector<std::string>& sources) {
  // Folders and lists count as many even if they turn out to hold one file, because nothing has
  // been read yet when the options are judged. The tests run in order and the first that fails
  // gives the text.
  bool many = sources.size() > 1 || request.recursive || request.filesFrom.has_value();
  if (sources.empty() && !request.filesFrom) return "no source file given";
  if (request.options.fixMode)
    return "--export repairs each source in memory and writes no repaired copy; keep the copies with a "
           "run of --fix of its own";
  // Several of these given together are named one at a time, in this order.
  for (auto [given, name] : {std::pair{request.inPlace, "--in-place"},
                             {request.backupSuffix.has_value(), "--backup"},
                             {request.diff, "--diff"}})
    if (given) return std::string(name) + " does not go with --export, which never changes a source";
  if (request.target && request.outputDirectory)
    return "-o and --output-dir both say where the exports go; use one";
  // After this test exactly one of target and outputDirectory is set; the tests below build on
  // that.
  if (!request.target && !request.outputDirectory)
    return "--export needs where the exports go: -o FILE for one source and one format, or --output-dir DIR";
  if (request.target && request.exports.size() > 1)
    return "-o names one file, but --export names " + std::to_string(request.exports.size()) +
           " formats; use --output-dir DIR";
  if (request.target && many)
    return "-o names the export of one source, but " +
           (request.recursive   ? std::string("-r was given")
            : request.filesFrom ? std::string("--files-from was given")
                                : std::to_string(sources.size()) + " were given") +
           "; use --output-dir DIR";
  if (request.target && request.target->empty()) return "the -o file name is empty";
  if (request.outputDirectory && request.outputDirectory->empty()) return "the --output-dir name is empty";
  // With -o, standard input is fine, as the export takes its name from the option.
  for (const std::string& source : sources)
    if (source == "/dev/stdin" && request.outputDirectory)
      return "standard input has no name to export under in the output folder; give the export with -o FILE";
  return std::string();
}

// What is wrong with the combination of options and sources, or "".
std::string combinationError(const Request& request, const std::vector<std::string>& sources) {
  // An export goes first and has its own rules: fix mode is not yet switched on for it, so the
  // tests below would ask for a --fix that the export rules refuse.
  if (!request.exports.empty()) return exportCombinationError(request, sources);
  if (request.noRepair) return "--no-repair acts on an export and needs --export=FORMAT";
  if (request.language) return "--lang names the language of an export and needs --export=FORMAT";
  const RunOptions& o = request.options;
  bool many = sources.size() > 1 || request.recursive || request.filesFrom.has_value();
  // Stands in for the source in a message when the sources come from --files-from alone.
  std::string first = sources.empty() ? std::string("SOURCE") : sources[0];
  bool standardInput = false;
  for (const std::string& source : sources) standardInput = standardInput || source == "/dev/stdin";
  const char* placement = request.inPlace ? "--in-place" : request.outputDirectory ? "--output-dir" : nullptr;
  // --diff counts as a place for the copies although it writes none, so it satisfies the rule that
  // a fix run needs one.
  int outputs = (request.target ? 1 : 0) + (request.outputDirectory ? 1 : 0) + (request.inPlace ? 1 : 0) +
                (request.diff ? 1 : 0);
  if (sources.empty() && !request.filesFrom) return "no source file given";
  if ((request.baseline || request.writeBaseline) && request.format == ReportFormat::kText)
    return std::string(request.baseline ? "--baseline" : "--write-baseline") +
           " works on findings one by one: add --format=gnu, json, sarif or html";
  if (request.baseline && request.writeBaseline && *request.baseline == *request.writeBaseline)
    return "--baseline and --write-baseline name one file; write the new baseline to another name";
  if (request.noConfig && request.configFile)
    return "--config names a configuration file and --no-config says to read none; use one";
  if (request.nulSeparated && !request.filesFrom)
    return "-0 says the --files-from list is NUL-separated; add --files-from FILE";
  // Together with the next test on fix mode this leaves a fix run with exactly one place for its
  // copies.
  if (outputs > 1)
    return "-o, --output-dir, --in-place and --diff are four ways to say where repaired copies go; use one";
  if (request.diff && !o.fixMode) return "--diff shows what a fix run would change and needs --fix";
  if (request.repairGiven && !o.fixMode) return "--repair says how a fix run repairs and needs --fix";
  // verify is true unless --no-verify was given, so its being false is what shows the option;
  // --strict is named first when both are there.
  if ((request.strict || !request.verify) && !o.fixMode)
    return std::string(request.strict ? "--strict" : "--no-verify") + " acts on a fix run and needs --fix";
  if (o.fixMode && outputs == 0) {
    // sources[0] exists here: an empty list was refused above unless --files-from was given, and
    // that counts as many.
    if (!many) return "--fix needs the target file: icaddlint --fix -o TARGET " + sources[0];
    return "--fix needs where the repaired copies go: --output-dir DIR or --in-place; if this is meant "
           "as a classic command line (SOURCE TARGET REPORT /f), write it in the modern form: " +
           modernFormOf(request, sources);
  }
  // From here on a target can only belong to a fix run, so the tests that follow need not ask for
  // fixMode again.
  if (!o.fixMode && request.target)
    return "-o names the target of a fix run: icaddlint --fix -o " + *request.target + " " + first;
  if (!o.fixMode && placement != nullptr)
    return std::string(placement) + " says where repaired copies go and needs --fix";
  if (request.target && many)
    return "-o names the target of one source, but " +
           (request.recursive   ? std::string("-r was given")
            : request.filesFrom ? std::string("--files-from was given")
                                : std::to_string(sources.size()) + " were given") +
           "; use --output-dir DIR or --in-place";
  if (request.target && request.target->empty()) return "the target file name is empty";
  if (request.outputDirectory && request.outputDirectory->empty()) return "the --output-dir name is empty";
  if (request.backupSuffix && !request.inPlace)
    return "--backup keeps the sources replaced by --in-place; add --in-place";
  // inPlace is certain after the test above. An empty suffix would give the backup the name of the
  // source itself.
  if (request.backupSuffix && request.backupSuffix->empty()) return "--backup needs a suffix such as '.orig'";
  // The suffix is put behind the source's name, so a slash in it would lead into another folder.
  if (request.backupSuffix && request.backupSuffix->find('/') != std::string::npos)
    return "the --backup suffix '" + *request.backupSuffix + "' holds a '/'";
  if (standardInput && placement != nullptr)
    return std::string("standard input has no file to ") +
           (request.inPlace ? "replace" : "place under the output folder") +
           "; give its repaired copy with -o TARGET";
  // One "-" among other files is allowed; the second is refused, since the input is used up after
  // the first reading.
  if (standardInput && sources.size() > 1) {
    std::size_t count = 0;
    for (const std::string& source : sources) count += source == "/dev/stdin";
    if (count > 1) return "standard input ('-') can be read only once";
  }
  return std::string();
}

}  // namespace

// A lone "-" does not select the modern form, but "--" does, even with nothing else. args[0] is
// the program's name and is not looked at.
bool isModernCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].size() > 1 && args[i][0] == '-') return true;
  return false;
}

// Matches the whole command line. --lsp beside anything else falls through to takeSwitch, which
// answers with an error.
bool isLanguageServerCommandLine(const std::vector<std::string>& args) {
  // Editors' clients for standard input and output add --stdio.
  return (args.size() == 2 && args[1] == "--lsp") ||
         (args.size() == 3 && args[1] == "--lsp" && args[2] == "--stdio");
}

namespace {

// One argument list of the modern form, read an argument at a time: the
// sources, the slash options grouped ("/f/p"), the options that stand
// alone, those that take a value; then what they mean together.
class ModernArguments {
 public:
  // Sets the defaults in which the modern form departs from the classic one. args and error are
  // held by reference and must outlive the object; error is both the result and the signal that
  // stops the reading, so it has to be empty at the start.
  ModernArguments(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {
    request_.modern = true;
    request_.lineEnds = LineEnds::kKeep;
    request_.repair = Request::Repair::kLeast;
  }
  Request parse();

 private:
  // Takes a whole group; the caller has made sure with isOptionGroup that it is one.
  void takeSlashOptions(const std::string& arg);
  // False where arg is none of them.
  bool takeSwitch(const std::string& arg);
  bool takeValued(const std::string& arg);
  // The value of "--name=value", "-oFILE", or of the next argument: false
  // where arg is not the option name.
  bool value(std::string_view name, std::string& into);
  // What the options mean together, once all are read.
  void settle();

  const std::vector<std::string>& args_;
  std::string& error_;
  std::size_t i_ = 1;  // the argument being read
  Request request_;
  std::vector<std::string> sources_;
  // These three are noted apart from request_.action and turned into an action by settle, when
  // every argument is known, so their place on the line does not matter.
  bool listTags_ = false;
  bool merge_ = false;
  bool showConfig_ = false;
};

// Reads all arguments, then lets settle judge them together. Any error ends the loop, so the first
// mistake on the line is the one reported.
Request ModernArguments::parse() {
  bool optionsEnded = false;
  for (; i_ < args_.size() && error_.empty(); ++i_) {
    // Stays valid when value() moves i_ on to the next argument, because args_ itself never
    // changes.
    const std::string& arg = args_[i_];
    // An empty argument counts as a source: its arg[0] is the closing NUL, not a dash, and
    // isOptionGroup refuses it. The dash test comes before any option is tried, so a name such as
    // "-a.txt" needs "--" in front.
    if (optionsEnded || arg == "-" || (arg[0] != '-' && !isOptionGroup(arg))) {
      // Applies after "--" too, so "-" means standard input everywhere.
      sources_.push_back(arg == "-" ? "/dev/stdin" : arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (isOptionGroup(arg)) {
      takeSlashOptions(arg);
    } else if (!takeSwitch(arg) && !takeValued(arg)) {
      error_ = "unknown option '" + arg + "'";
    }
  }
  // Help, the version and an explanation need nothing else.
  if (!error_.empty() || request_.action == Request::Action::kHelp ||
      request_.action == Request::Action::kShortHelp || request_.action == Request::Action::kVersion ||
      request_.action == Request::Action::kExplain)
    return request_;
  settle();
  // Moved only now, since settle still counts and reads sources_. The early return above leaves
  // request_.sources empty.
  request_.sources = std::move(sources_);
  return request_;
}

// The length of a group is even, so arg[k + 1] is there in every round. In "/f/x" the /f is
// applied before /x gives the error.
void ModernArguments::takeSlashOptions(const std::string& arg) {
  for (std::size_t k = 0; k < arg.size() && error_.empty(); k += 2) {
    const SlashOption* found = nullptr;
    for (const SlashOption& option : kSlashOptions)
      if (option.letter == arg[k + 1]) found = &option;
    if (found == nullptr) error_ = "unknown option '" + arg.substr(k, 2) + "'";
    else applySlashOption(*found, request_.options);
  }
}

// Knows three cases: "--ext=tag" gives "tag", "--ext tag" gives the same and uses up the next
// argument, and "--ext" at the end of the line sets error_. In the last case it still gives true,
// since the option was recognized; callers must test error_ before they use the text.
bool ModernArguments::value(std::string_view name, std::string& into) {
  const std::string& arg = args_[i_];
  // The '=' must come right after the name. That keeps "--output" from matching "--output-dir=x",
  // where the character at index 8 is a dash.
  if (arg.size() > name.size() && arg[name.size()] == '=' && startsWith(arg, name)) {
    into = arg.substr(name.size() + 1);
    return true;
  }
  if (arg != name) return false;
  if (i_ + 1 == args_.size()) {
    error_ = "option '" + arg + "' needs a value";
  } else {
    // Moving i_ keeps parse from reading the value again as an argument. The value is taken as it
    // is, even with a dash in front: "--report --fix" names a file called --fix.
    into = args_[++i_];
  }
  return true;
}

// The long names of the slash options come from the same table, so "--fix" and "/f" go through one
// function and cannot drift apart.
bool ModernArguments::takeSwitch(const std::string& arg) {
  for (const SlashOption& option : kSlashOptions) {
    // Encoding rows have no long name; their long spelling is --encoding, read in takeValued.
    if (option.longName == nullptr || arg != option.longName) continue;
    applySlashOption(option, request_.options);
    return true;
  }
  if (arg == "--help") {
    request_.action = Request::Action::kHelp;
  } else if (arg == "-h") {
    // Not to be confused with "/h", which names code page 437.
    request_.action = Request::Action::kShortHelp;
  } else if (arg == "--version") {
    request_.action = Request::Action::kVersion;
  } else if (arg == "--list-tags") {
    listTags_ = true;
  } else if (arg == "--lsp") {
    error_ = "--lsp takes no other argument: run 'icaddlint --lsp' alone, as an editor does";
  } else if (arg == "--check") {
    // Only selects the modern form.
  } else if (arg == "-r" || arg == "--recursive") {
    request_.recursive = true;
  } else if (arg == "--in-place") {
    request_.inPlace = true;
  } else if (arg == "--diff") {
    request_.diff = true;
  } else if (arg == "--no-verify") {
    request_.verify = false;
  } else if (arg == "--strict") {
    request_.strict = true;
  } else if (arg == "-q" || arg == "--quiet") {
    request_.quiet = true;
  } else if (arg == "--no-progress") {
    request_.noProgress = true;
  } else if (arg == "-0" || arg == "--null") {
    request_.nulSeparated = true;
  } else if (arg == "--no-ignore") {
    request_.noIgnore = true;
  } else if (arg == "--no-config") {
    request_.noConfig = true;
  } else if (arg == "--show-config") {
    showConfig_ = true;
  } else if (arg == "--merge") {
    merge_ = true;
  } else if (arg == "--exit-zero") {
    request_.exitZero = true;
  } else if (arg == "--no-repair") {
    request_.noRepair = true;
  } else {
    return false;
  }
  return true;
}

// Tries the options that take a value one after another. Each branch must ask error_ before it
// uses text, because value() also gives true when the value is missing.
bool ModernArguments::takeValued(const std::string& arg) {
  std::string text;
  // value() knows "-j 4" and "-j=4" but not "-j4", which is cut apart here; the test on arg[2]
  // leaves "-j=4" to it.
  if (startsWith(arg, "-j") && arg.size() > 2 && arg[2] != '=') {
    setJobs(arg.substr(2), request_.jobs, error_);
  } else if (value("-j", text) || value("--jobs", text)) {
    if (error_.empty()) setJobs(text, request_.jobs, error_);
  } else if (value("--max-warnings", text)) {
    if (error_.empty()) setMaxWarnings(text, request_.maxWarnings, error_);
  } else if (value("--output-dir", text)) {
    if (error_.empty()) request_.outputDirectory = text;
  } else if (value("--backup", text)) {
    if (error_.empty()) request_.backupSuffix = text;
  } else if (value("--ext", text)) {
    if (error_.empty()) addExtensions(text, request_.extensions, error_);
  } else if (value("--baseline", text)) {
    if (error_.empty() && text.empty()) error_ = "--baseline needs the baseline file";
    else if (error_.empty()) request_.baseline = text;
  } else if (value("--write-baseline", text)) {
    if (error_.empty() && text.empty()) error_ = "--write-baseline needs the file to write";
    else if (error_.empty()) request_.writeBaseline = text;
  } else if (value("--config", text)) {
    if (error_.empty() && text.empty()) error_ = "--config needs the configuration file";
    else if (error_.empty()) request_.configFile = text;
  } else if (value("--files-from", text)) {
    // "-" becomes /dev/stdin, as it does for a source in parse.
    if (error_.empty() && text.empty())
      error_ = "--files-from needs the file that lists the sources ('-' for standard input)";
    else if (error_.empty()) request_.filesFrom = text == "-" ? "/dev/stdin" : text;
  } else if (value("--shard", text)) {
    if (error_.empty()) setShard(text, request_, error_);
  } else if (value("--color", text) || value("--colour", text)) {
    if (error_.empty() && text == "auto") request_.colour = Request::Colour::kAuto;
    else if (error_.empty() && text == "always") request_.colour = Request::Colour::kAlways;
    else if (error_.empty() && text == "never") request_.colour = Request::Colour::kNever;
    else if (error_.empty()) error_ = "unknown --color '" + text + "' (known: auto, always, never)";
  } else if (value("--rules", text)) {
    if (error_.empty() && text.empty())
      error_ = "--rules needs the folder that holds IMPROVE.RUL and cleancr.rul";
    else if (error_.empty()) request_.rulesFolder = text;
  } else if (value("--disable", text)) {
    if (error_.empty()) addDisabledRules(text, request_.disabledRules, error_);
  } else if (value("--repair", text)) {
    // Kept apart from the value, as --repair=least looks like the default; combinationError needs
    // to know that the option was given to refuse it without --fix.
    request_.repairGiven = true;
    if (error_.empty() && text == "least") request_.repair = Request::Repair::kLeast;
    else if (error_.empty() && text == "classic") request_.repair = Request::Repair::kClassic;
    else if (error_.empty()) error_ = "unknown repair '" + text + "' (known: least, classic)";
  } else if (value("--line-ends", text)) {
    // Like repairGiven, this tells a given "keep" from the default.
    request_.lineEndsGiven = true;
    if (error_.empty() && text == "keep") request_.lineEnds = LineEnds::kKeep;
    else if (error_.empty() && text == "crlf") request_.lineEnds = LineEnds::kCrLf;
    else if (error_.empty()) error_ = "unknown line ends '" + text + "' (known: keep, crlf)";
  } else if (startsWith(arg, "-o") && arg.size() > 2 && arg[2] != '=') {
    // For "-ofixed.txt" the target is "fixed.txt". A long "--output" does not come here, as its
    // second character is a dash. Of several targets the last one stands.
    request_.target = arg.substr(2);
  } else if (value("-o", text) || value("--output", text)) {
    if (error_.empty()) request_.target = text;
  } else if (value("--export", text)) {
    if (error_.empty()) addExportFormats(text, request_.exports, error_);
  } else if (value("--lang", text)) {
    if (error_.empty() && !exporting::isLanguageTag(text))
      error_ = "--lang needs a language tag such as 'en' or 'fr-CA', not '" + text + "'";
    else if (error_.empty()) request_.language = text;
  } else if (value("--report", text)) {
    if (error_.empty()) request_.report = text;
  } else if (value("--column-unit", text)) {
    if (error_.empty() && text == "display") request_.columnUnit = ColumnUnit::kDisplay;
    else if (error_.empty() && text == "byte") request_.columnUnit = ColumnUnit::kByte;
    else if (error_.empty() && text == "char") request_.columnUnit = ColumnUnit::kChar;
    else if (error_.empty()) error_ = "unknown column unit '" + text + "' (known: display, byte, char)";
  } else if (value("--format", text)) {
    if (error_.empty() && !reportFormatByName(text, request_.format))
      error_ = "unknown format '" + text + "' (known: text, gnu, json, sarif, html)";
  } else if (value("--explain", text)) {
    // explainRule sets the action itself; the arguments after it are still read, and an unknown
    // one is still an error.
    if (error_.empty()) explainRule(text, request_, error_);
  } else if (value("--encoding", text)) {
    if (error_.empty()) setEncodingByName(text, request_.options, error_);
  } else {
    // Neither a switch nor an option with a value: parse reports it as unknown.
    return false;
  }
  return true;
}

// Settles the encoding, then picks the action. --list-tags goes before --show-config, and that
// before --merge, when several are given. Only a run with none of them is held to the rules of
// combinationError, so the three special actions state what they need here.
void ModernArguments::settle() {
  RunOptions& o = request_.options;
  o.detectEncoding = o.guessesEncoding();
  settleEncoding(o);
  // Tested apart from the other pairs, because encodingConflict lets this one pass for the classic
  // form.
  if (o.named.has(SourceEncoding::kMac) && o.named.has(SourceEncoding::kCp437)) {
    error_ = "--encoding=mac and --encoding=cp437 (/m and /h) cannot be used together";
  } else if (std::string conflict = encodingConflict(o); !conflict.empty()) {
    error_ = conflict;
  } else if (listTags_) {
    request_.action = Request::Action::kListTags;
    if (!sources_.empty()) error_ = "--list-tags takes no source file";
  } else if (showConfig_) {
    request_.action = Request::Action::kShowConfig;
    // A folder list or a second file would leave open whose settings are meant, hence exactly one.
    if (sources_.size() != 1)
      error_ = "--show-config takes one source file, the one whose settings are shown";
    else if (request_.noConfig)
      error_ = "--show-config shows the configuration; it cannot go with --no-config";
  } else if (merge_) {
    request_.action = Request::Action::kMerge;
    // Here the sources are the reports to join, not files to check, so options that choose or
    // repair files are refused further down.
    if (sources_.empty()) error_ = "--merge needs the JSON reports of the shards";
    else if (request_.format != ReportFormat::kJson && request_.format != ReportFormat::kSarif &&
             request_.format != ReportFormat::kGnu)
      error_ = "--merge writes --format=json, sarif or gnu";
    else if (o.fixMode || request_.filesFrom || request_.shardCount > 0 || request_.recursive)
      error_ = "--merge joins the reports of shards; it checks no file itself";
  } else {
    error_ = combinationError(request_, sources_);
  }
  // An export is a fix run whose copy stays in memory; <lang> keeps its
  // attributes there, which carry the language.
  if (error_.empty() && !request_.exports.empty()) {
    // Must come after combinationError, which refuses --fix beside --export and would otherwise
    // see the mode set here as one the user gave.
    request_.options.fixMode = true;
    request_.options.settings.keepAttributes = true;
  }
  // Comes last, because an export has just switched fix mode on: with --export and no --repair,
  // the least repair is used. A plain check gets false, whatever repair is set.
  request_.options.settings.leastRepair =
      request_.options.fixMode && request_.repair == Request::Repair::kLeast;
}

}  // namespace

// On an error the request holds what was read up to then, without its sources when the reading
// itself failed.
Request parseModernCommandLine(const std::vector<std::string>& args, std::string& error) {
  return ModernArguments(args, error).parse();
}

// The classic form ------------------------------------------------------------

namespace {

// The classic command line: the source first, then the target of a fix
// run, then the reporting file, whose place depends on the count of
// options; "?" in the source asks for the tag listing. Guarded against
// what is likeliest a file list (icaddlint *.txt), which would otherwise
// overwrite the second file with the report.
Request parseClassicCommandLine(const std::vector<std::string>& args, System& system, std::string& error) {
  Request request;
  // Counts, flags and encodings first: how many file names are allowed and where the report stands
  // both depend on them.
  request.options = scanOptions(args);
  const RunOptions& options = request.options;
  if (std::string conflict = encodingConflict(options); !conflict.empty()) {
    error = conflict;
    return request;
  }
  std::size_t usable = options.fixMode ? 3 : 2;  // source, target of a fix run, report
  std::size_t names = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The second half runs only for arguments that are no options, so only file names are counted.
    // For a.txt b.txt c.txt without /f, usable is 2 and c.txt is refused.
    if (isOptionGroup(args[i]) || ++names <= usable) continue;
    error = "'" + printableName(args[i]) +
            "' is one file name too many: the classic command line takes SOURCE [REPORT], or "
            "SOURCE TARGET [REPORT] /f; to check several files write: icaddlint --check FILE...";
    return request;
  }
  // An argument that holds options is never taken for a file name.
  auto positional = [&args](std::size_t index) -> std::optional<std::string> {
    if (index >= args.size() || isOptionGroup(args[index])) return std::nullopt;
    return args[index];
  };
  // The source is always the first argument, so the classic form has to be called with at least
  // one besides the program's name.
  request.sources = {args[1]};
  const std::string& source = request.sources.front();
  std::size_t reportIndex = options.fixMode ? 3 : 2;
  // For "a.txt b.txt r.txt /f" there are 5 entries with the program's name, less 1 option, which
  // leaves 4; index 3 is below that, so r.txt is the report. The comparison is signed because many
  // options can take the count below 0: "a.txt b.txt /f/g/c/a/p/m" gives 4 - 6 = -2.
  if (static_cast<int64_t>(reportIndex) < options.positionalCount) request.report = positional(reportIndex);
  // The report is already set, so a listing keeps it; the rules for targets and fix options below
  // do not concern it.
  if (args[1].find('?') != std::string::npos) {
    request.action = Request::Action::kListTags;
    return request;
  }
  if (!options.fixMode) {
    std::string fixOnly;
    // Options without effect in a check give a warning among the notes and no error, so the run
    // goes on.
    for (auto [set, text] : {std::pair{options.settings.insertParagraphs, "/p"},
                             {options.settings.softReturns, "/c"},
                             {options.settings.keepAttributes, "/a"}})
      if (set) fixOnly += fixOnly.empty() ? text : std::string(" ") + text;
    // The length tells one option from several: "/p" has 2 characters and takes the singular, "/p
    // /c" has 5 and takes the plural.
    if (!fixOnly.empty())
      request.notes.push_back("warning: " + fixOnly + (fixOnly.size() > 2 ? " act" : " acts") +
                              " only in a fix run (with /f); this check goes on as if " +
                              (fixOnly.size() > 2 ? "they were not given" : "it was not given"));
  } else {
    // With "a.txt /f" the second argument is an option, so positional gives nothing and the error
    // below follows.
    request.target = positional(2);
    if (!request.target || request.target->empty()) {
      error = "a fix run needs a target file; see icaddlint --help";
      return request;
    }
  }
  // A report named like the source or the target is refused as such later.
  bool clash = request.report && (system.sameFile(*request.report, source) ||
                                  (request.target && system.sameFile(*request.report, *request.target)));
  // Two names from a pattern such as *.txt pass the count above, the second as the report, so this
  // test is what keeps an ordinary text file from being replaced.
  if (request.report && !clash && !mayHoldClassicReport(*request.report, system)) {
    if (options.fixMode)
      error = printableName(*request.report) + " exists and is not an icaddlint report; not overwritten";
    else
      error = printableName(*request.report) +
              " exists and is not an icaddlint report; not overwritten. To check both files write: icaddlint "
              "--check " +
              printableName(source) + " " + printableName(*request.report);
  }
  return request;
}

}  // namespace

// Only the classic form uses system: it has to look at the report file before accepting the line.
// The modern form is judged from its arguments alone.
Request parseCommandLine(const std::vector<std::string>& args, System& system, std::string& error) {
  if (isModernCommandLine(args)) return parseModernCommandLine(args, error);
  return parseClassicCommandLine(args, system, error);
}

// Written by hand, as a short selection from helpText; a changed default or option name has to be
// changed in both.
std::string shortHelpText() {
  return "Usage: icaddlint [OPTION]... FILE...\n"
         "Checks text files tagged to the ICADD/Texas standards; with --fix writes\n"
         "repaired copies.\n"
         "\n"
         "  icaddlint chapter.txt                   check: the classic report\n"
         "  icaddlint --check chapters/*.txt        check several files\n"
         "  icaddlint --format=gnu -r book/         one line per finding, for editors\n"
         "  icaddlint --fix -o fixed.txt book.txt   write a repaired copy\n"
         "\n"
         "Common options:\n"
         "  -r, --recursive        check the *.txt files in the folders given\n"
         "  --format=FORMAT        text (the default), gnu, json, sarif or html\n"
         "  --fix                  repair: with -o TARGET, --output-dir=DIR or --in-place\n"
         "  --paragraphs           with --fix, insert <para> in front of untagged text\n"
         "  --encoding=NAME        auto (the default), bytes, utf-8, windows-1252, ...\n"
         "  --column-unit=UNIT     gnu columns: display (the default), byte or char\n"
         "  --max-warnings=N       exit 1 also when a file has more than N warnings\n"
         "  -q, --quiet            only findings and failures\n"
         "  --version              show the version\n"
         "\n"
         "Exit status: 0 no errors found, 1 errors found, 2 the run could not be done.\n"
         "icaddlint --help lists every option, icaddlint --explain=RULE what a rule's\n"
         "findings mean and how to repair them; man icaddlint describes them all.\n";
}

// Nothing here is drawn from the option tables, so an option added to kSlashOptions, takeSwitch or
// takeValued stays unlisted until its line is written here.
std::string helpText() {
  const std::string n = "icaddlint";
  // Neighbouring literals join by themselves, but each place where the program's name is put in
  // needs a plus on both sides.
  return "Usage: " + n +
         " [OPTION]... SOURCE...\n"
         "       " +
         n +
         " --fix (-o TARGET | --output-dir DIR | --in-place) [OPTION]... SOURCE...\n"
         "       " +
         n +
         " --export=FORMAT[,FORMAT...] (-o FILE | --output-dir DIR) SOURCE...\n"
         "       " +
         n +
         " SOURCE [REPORT]                      (classic form)\n"
         "       " +
         n +
         " SOURCE TARGET [REPORT] /f [/p/c/a/g/h/m/u/w]  (classic form)\n"
         "Checks text files tagged to the ICADD/Texas standards; with --fix writes\n"
         "repaired copies. A command line with an argument that begins with '-' is read\n"
         "in the modern form below; any other in the classic form, which takes one\n"
         "source (quote '?' when it asks for the tag list: " +
         n +
         " '?').\n"
         "\n"
         "Sources:\n"
         "  SOURCE                  a file, '-' for standard input, or with -r a folder\n"
         "  -r, --recursive         check the *.txt files in the folders given, and\n"
         "                          in the folders inside them, in sorted order\n"
         "  --ext=EXT[,EXT...]      with -r, also files ending in .EXT (any case)\n"
         "  --no-ignore             with -r, also the files that .gitignore leaves out\n"
         "  --files-from=LIST       also the files LIST names, one a line ('-': standard\n"
         "                          input); -0: the names are NUL-separated\n"
         "  --shard=I/N             only the I-th of N shares of the files (I from 1)\n"
         "  --merge                 join the --format=json reports of the shards given\n"
         "  --check                 check (the default; selects the modern form)\n"
         "\n"
         "Fixing:\n"
         "  --fix, /f               write a repaired copy of each source\n"
         "  -o, --output=TARGET     the repaired copy of the one source\n"
         "  --output-dir=DIR        the repaired copies under DIR, at the sources' paths\n"
         "  --in-place              replace each source by its repaired copy, once complete\n"
         "  --backup=SUFFIX         with --in-place, keep each old source as SOURCESUFFIX\n"
         "  --diff                  write no copy: show on standard output, as a unified\n"
         "                          diff (patch -p1 applies it), what the fix changes\n"
         "  --no-verify             keep the repaired copy unchecked: the exit status\n"
         "                          then says what the fix report counts\n"
         "  --strict                keep the old target when the repaired copy lacks\n"
         "                          text of the source or leaves a tag without its text\n"
         "  --line-ends=WHICH       keep (the default: as the source has them, CR LF, LF\n"
         "                          or CR) or crlf (as the classic form writes them)\n"
         "  --paragraphs, /p        insert <para> in front of untagged text\n"
         "  --repair=WHICH          least (the default: the fewest tag insertions and\n"
         "                          deletions that make the tags nest; text is kept and\n"
         "                          line ends close nothing) or classic (the classic\n"
         "                          fix pass and its clean-up)\n"
         "  --soft-returns, /c      with --repair=classic: the source has soft returns,\n"
         "                          no closing at line ends\n"
         "  --keep-attributes, /a   keep the attributes of paired start tags\n"
         "\n"
         "Exporting:\n"
         "  --export=FORMAT[,FORMAT...]  check and repair each source in memory and carry\n"
         "                          it into epub (EPUB 3), dtbook (DTBook 2005-2, BOOK.xml)\n"
         "                          or xhtml; with -o FILE (one source, one format) or\n"
         "                          --output-dir DIR (BOOK.epub, ... at the sources' paths)\n"
         "  --no-repair             export no source that has errors: name them instead\n"
         "  --lang=TAG              the books' language (default: en)\n"
         "\n"
         "Reading:\n"
         "  --global-replace, /g    first rewrite each source by the rules of IMPROVE.RUL\n"
         "  --rules=DIR             take IMPROVE.RUL and cleancr.rul from DIR, not the\n"
         "                          installed ones\n"
         "  --encoding=auto         (the default) UTF-8, UTF-16 or Windows-1252 as the\n"
         "                          first 64 KiB show, else bytes; never cp437 or mac\n"
         "  --encoding=bytes        read the bytes as they are, as the classic form does\n"
         "  --encoding=utf-8, /u    read SOURCE as UTF-8: each character that is not ASCII\n"
         "                          becomes its entity (&eacute;), or &#x20AC; with none\n"
         "  --encoding=windows-1252, /w  the same for Windows-1252 (alias cp1252);\n"
         "                          also latin-1 (iso-8859-1) and utf-16 (with its BOM)\n"
         "  --encoding=cp437, /h    translate PC (code page 437) high-bit characters\n"
         "  --encoding=mac, /m      translate Macintosh high-bit characters\n"
         "\n"
         "Output:\n"
         "  --report=FILE           write the report to FILE (default: standard output)\n"
         "  --format=FORMAT         text (the classic report, default; with several files\n"
         "                          each under a line '==> FILE <=='), gnu\n"
         "                          (FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE-ID]),\n"
         "                          json, sarif (SARIF 2.1.0), or html (the document\n"
         "                          with its findings marked): one document per run\n"
         "  --column-unit=UNIT      columns of the gnu lines: display (the default: tab\n"
         "                          stops every 8, wide characters 2, for emacs), byte\n"
         "                          (for vim's %c) or char (for VS Code, GitHub)\n"
         "  --disable=RULE[,RULE...] leave out the findings of these rule ids\n"
         "  --max-warnings=N        exit 1 also when a file has more than N warnings\n"
         "  -q, --quiet             only findings and failures: no summary, no progress,\n"
         "                          and in text no report of a file without findings\n"
         "  --no-progress           no progress line on a terminal\n"
         "  --config=FILE           the configuration file for every source (default: the\n"
         "                          nearest .icaddlint.toml above each); --no-config: none\n"
         "  --show-config           show the settings in force for the one SOURCE given\n"
         "  --baseline=FILE         report only findings that FILE does not list\n"
         "  --write-baseline=FILE   record this run's findings in FILE, as a baseline\n"
         "  --color=WHEN            gnu lines in colour: auto (on a terminal, unless\n"
         "                          NO_COLOR is set), always, never\n"
         "  --exit-zero             exit 0 where findings are the only reason for 1\n"
         "  -j, --jobs=N            work on N files at a time (default: one per\n"
         "                          processor); the output is the same for any N\n"
         "  --list-tags             list the ICADD/Texas tag set\n"
         "  --explain=RULE          what a rule id's findings mean and how to repair them\n"
         "  --lsp                   serve an editor as a language server on standard\n"
         "                          input and output (alone; see man icaddlint)\n"
         "  -h                      show the common options only\n"
         "  --help                  show this text\n"
         "  --version               show the version\n"
         "  --                      end of options: every later argument is a file\n"
         "A file that cannot be done is named on standard error with the reason, and\n"
         "the run goes on. With several files a summary ends the run on standard error.\n"
         "\n"
         "Exit status: 0 no errors found (warnings and notes do not count, unless\n"
         "more than --max-warnings), 1 errors found, 2 the run, or a file of it,\n"
         "could not be done (a usage error, a file that cannot be read or written, a\n"
         "refused format); with several files the highest of theirs. A fix run checks\n"
         "its repaired copy before it keeps it: 0 when the copy checks clean, 1 when\n"
         "errors remain in it.\n"
         "\n"
         "Examples:\n"
         "  " +
         n +
         " book.txt                       check, classic report on screen\n"
         "  " +
         n +
         " --check chapters/*.txt         check several files\n"
         "  " +
         n +
         " --format=gnu -r book/          one line per finding, for editors\n"
         "  " +
         n +
         " --format=sarif -r . > book.sarif\n"
         "  " +
         n +
         " --fix -o fixed.txt --paragraphs book.txt\n"
         "  " +
         n +
         " --fix --in-place --backup=.orig chapters/*.txt\n"
         "  " +
         n +
         " --fix --output-dir=fixed -r book/\n"
         "  " +
         n +
         " --export=epub,dtbook --output-dir=books -r archive/\n"
         "See man icaddlint for every message, rule id and output format.\n";
}

}  // namespace icaddlint
