#include "driver/options.h"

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
      {"/h", &RunOptions::pcHighBit},
  };
  for (const OptionText& option : kOptions) {
    if (arg.find(option.text) == std::string_view::npos) continue;
    options.*option.flag = true;
    --options.positionalCount;
  }
}

}  // namespace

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
  return options;
}

}  // namespace icaddlint
