/*
 * Turns slash arguments into run options by matching them against one table of letters.
 * scanOptions passes each argument that isOptionGroup accepts to scanArgument, which applies the
 * table rows it finds. Encodings are only collected in named on the way; settleEncoding picks one
 * at the end, so the order of arguments does not matter. encodingConflict walks the same priority
 * table, so the first encoding it names is the one settled on.
 */
#include "driver/options.h"

#include <string>
#include <string_view>

namespace icaddlint {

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

// A row with neither a flag nor an encoding means /f, so any new row needs one of the two or it
// turns on fixMode.
void applySlashOption(const SlashOption& option, RunOptions& options) {
  if (option.flag != nullptr) options.settings.*option.flag = true;
  else if (option.encoding != SourceEncoding::kNone) options.named.add(option.encoding);
  else options.fixMode = true;
}

namespace {

// The count drops per letter found, not per argument: "/f/g" takes off two, "/f/f" one, and "/F"
// none as the match is case-sensitive.
void scanArgument(std::string_view arg, RunOptions& options) {
  for (const SlashOption& option : kSlashOptions) {
    const char text[] = {'/', option.letter, '\0'};
    if (arg.find(text) == std::string_view::npos) continue;
    applySlashOption(option, options);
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

void settleEncoding(RunOptions& options) {
  options.settings.encoding = SourceEncoding::kNone;
  for (const EncodingOption& option : kEncodingOptions) {
    if (!options.named.has(option.encoding)) continue;
    options.settings.encoding = option.encoding;
    return;
  }
}

std::string encodingConflict(const RunOptions& options) {
  const EncodingOption* first = nullptr;
  for (const EncodingOption& option : kEncodingOptions) {
    if (!options.named.has(option.encoding)) continue;
    if (first == nullptr) {
      // With /m, /h and /u, first stays /m, /h is let through, and /u is reported against /m.
      first = &option;
    } else if (!(first->encoding == SourceEncoding::kMac && option.encoding == SourceEncoding::kCp437)) {
      return std::string(first->text) + " and " + option.text +
             " name different encodings; give only the one the source is written in";
    }
  }
  return {};
}

// "/f/g" passes with slashes at 0 and 2; "/tmp" fails at index 2.
bool isOptionGroup(std::string_view arg) {
  if (arg.empty() || arg.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < arg.size(); i += 2)
    if (arg[i] != '/') return false;
  return true;
}

RunOptions scanOptions(const std::vector<std::string>& args) {
  RunOptions options;
  options.positionalCount = static_cast<int32_t>(args.size());
  for (std::size_t i = 1; i < args.size(); ++i)
    if (isOptionGroup(args[i])) scanArgument(args[i], options);
  settleEncoding(options);
  return options;
}

}  // namespace icaddlint
