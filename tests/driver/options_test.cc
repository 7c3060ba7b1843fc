/*
 * Checks how slash options are read from an argument list: which flags a scan sets, how many
 * arguments it counts as positional, and which strings have the shape of an option group. The
 * first test runs a table of argument lists through scanOptions and turns the flags back into a
 * string of letters, so that one comparison covers them all. The second asks isOptionGroup
 * directly.
 */
#include <gtest/gtest.h>

#include "driver/options.h"

namespace icaddlint {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  const char* flags;  // the letters of the flags that are set, in scan order
  // The program name counts too: icaddlint in.txt gives 2.
  int32_t positionalCount;
};

// The letters come in the fixed order of these ifs, not in that of the arguments: /f /p /c /a /m
// /h /g gives "fgcapmh".
std::string setFlags(const RunOptions& options) {
  std::string letters;
  if (options.fixMode) letters += 'f';
  if (options.settings.globalReplace) letters += 'g';
  if (options.settings.softReturns) letters += 'c';
  if (options.settings.keepAttributes) letters += 'a';
  if (options.settings.insertParagraphs) letters += 'p';
  if (options.named.has(SourceEncoding::kMac)) letters += 'm';
  if (options.named.has(SourceEncoding::kCp437)) letters += 'h';
  return letters;
}

TEST(OptionScan, OnlyOptionGroupsAreScanned) {
  const OptionCase cases[] = {
      {{"icaddlint", "in.txt"}, "", 2},
      {{"icaddlint", "in.txt", "out.txt", "/f"}, "f", 3},
      {{"icaddlint", "in.txt", "out.txt", "rep.txt", "/f/g"}, "fg", 3},
      {{"icaddlint", "in.txt", "out.txt", "/f", "/p", "/c", "/a", "/m", "/h", "/g"}, "fgcapmh", 3},
      {{"icaddlint", "in.txt", "/p/c/h"}, "cph", 0},
      // Paths hold slashes but are never options.
      {{"icaddlint", "docs/file.txt", "/home/x/rep.txt"}, "", 3},
      {{"icaddlint", "/f", "/h/x"}, "fh", 1},
      // Capitals are no options and keep their place.
      {{"icaddlint", "in.txt", "/F"}, "", 3},
      // A text found twice in one argument counts once.
      {{"icaddlint", "in.txt", "out.txt", "/f/f"}, "f", 3},
      {{"icaddlint", "in.txt", "/"}, "", 3},
      {{"icaddlint", "in.txt", "/fx"}, "", 3},
  };
  for (const OptionCase& c : cases) {
    RunOptions options = scanOptions(c.args);
    std::string context = ::testing::PrintToString(c.args);
    EXPECT_EQ(setFlags(options), c.flags) << context;
    EXPECT_EQ(options.positionalCount, c.positionalCount) << context;
  }
}

TEST(OptionScan, OptionGroupShape) {
  EXPECT_TRUE(isOptionGroup("/f"));
  EXPECT_TRUE(isOptionGroup("/f/g"));
  // Only the shape is asked here: /F passes, though the scan above sets no flag for it and leaves
  // it its place.
  EXPECT_TRUE(isOptionGroup("/F"));
  EXPECT_FALSE(isOptionGroup("/"));
  EXPECT_FALSE(isOptionGroup("f/"));
  EXPECT_FALSE(isOptionGroup("/fg"));
  EXPECT_FALSE(isOptionGroup("a/f"));
  EXPECT_FALSE(isOptionGroup(""));
}

}  // namespace
}  // namespace icaddlint
