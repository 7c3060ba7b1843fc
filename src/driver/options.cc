/*
 * Turns the slash options of a command line into flags, and those flags into one source encoding.
 * scanOptions lets isOptionGroup choose which arguments scanArgument may search for options. One
 * ordered table then serves both newEncoding, which picks an encoding, and encodingConflict, which
 * words the usage error.
 */
#include "driver/options.h"

#include <string>
#include <string_view>

namespace icaddlint {

namespace {

void scanArgument(std::string_view arg, RunOptions& options) {
  struct OptionText {
    const char* text;
    bool RunOptions::*flag;
  };
  static constexpr OptionText kOptions[] = {
      {"/f", &RunOptions::fixMode},          {"/g", &RunOptions::globalReplace},
      {"/c", &RunOptions::softReturns},      {"/a", &RunOptions::keepAttributes},
      {"/p", &RunOptions::insertParagraphs}, {"/m", &RunOptions::macHighBit},
      {"/h", &RunOptions::pcHighBit},        {"/u", &RunOptions::utf8},
      {"/w", &RunOptions::windows1252},
  };
  for (const OptionText& option : kOptions) {
    // A match can only start at an even index, since isOptionGroup found a slash at each of those.
    // An option repeated within one argument, as in /f/f, lowers the count once.
    if (arg.find(option.text) == std::string_view::npos) continue;
    options.*option.flag = true;
    --options.positionalCount;
  }
}

struct EncodingOption {
  bool RunOptions::*flag;
  SourceEncoding encoding;
  const char* text;  // as a message names it
};

// Order matters: newEncoding takes the first match, and the exception in encodingConflict needs
// mac ahead of cp437.
constexpr EncodingOption kEncodingOptions[] = {
    {&RunOptions::macHighBit, SourceEncoding::kMac, "/m (--encoding=mac)"},
    {&RunOptions::pcHighBit, SourceEncoding::kCp437, "/h (--encoding=cp437)"},
    {&RunOptions::utf8, SourceEncoding::kUtf8, "/u (--encoding=utf-8)"},
    {&RunOptions::windows1252, SourceEncoding::kWindows1252, "/w (--encoding=windows-1252)"},
    {&RunOptions::latin1, SourceEncoding::kLatin1, "--encoding=latin-1"},
    {&RunOptions::utf16, SourceEncoding::kUtf16, "--encoding=utf-16"},
};

}  // namespace

SourceEncoding RunOptions::newEncoding() const {
  for (const EncodingOption& option : kEncodingOptions)
    if (this->*option.flag && decodesSource(option.encoding)) return option.encoding;
  return SourceEncoding::kNone;
}

std::string encodingConflict(const RunOptions& options) {
  const EncodingOption* first = nullptr;
  for (const EncodingOption& option : kEncodingOptions) {
    if (!(options.*option.flag)) continue;
    // first stays put when /h follows /m, so /m, /h and /u together report /m against /u.
    if (first == nullptr) {
      first = &option;
    } else if (!(first->flag == &RunOptions::macHighBit && option.flag == &RunOptions::pcHighBit)) {
      return std::string(first->text) + " and " + option.text +
             " name different encodings; give only the one the source is written in";
    }
  }
  return {};
}

bool isOptionGroup(std::string_view arg) {
  if (arg.empty() || arg.size() % 2 != 0) return false;
  // /tmp has an even length but fails at index 2, where m stands instead of a slash.
  for (std::size_t i = 0; i < arg.size(); i += 2)
    if (arg[i] != '/') return false;
  return true;
}

RunOptions scanOptions(const std::vector<std::string>& args) {
  RunOptions options;
  // With prog, /f and a.htm the count starts at 3 and ends at 2.
  options.positionalCount = static_cast<int32_t>(args.size());
  for (std::size_t i = 1; i < args.size(); ++i)
    if (isOptionGroup(args[i])) scanArgument(args[i], options);
  return options;
}

}  // namespace icaddlint
