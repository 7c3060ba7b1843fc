/*
 * Checks how an encoding named on the command line reaches the settings of a run. scanOptions
 * reads a classic line and keeps both the encodings named and the one chosen; its result goes to
 * encodingConflict, which returns an error text or an empty one. parseModernCommandLine accepts
 * long names and slash texts alike and reports a conflict in the same words through its error
 * argument. Most messages are compared whole, so new wording must be changed here too.
 */
#include <gtest/gtest.h>

#include "driver/command_line.h"
#include "driver/options.h"

namespace icaddlint {
namespace {

// /u and /w are option texts like the seven: they set their encoding and
// count as no file.
TEST(EncodingOptions, ClassicScanKnowsUAndW) {
  RunOptions utf8 = scanOptions({"icaddlint", "in.txt", "rep.txt", "/u"});
  EXPECT_TRUE(utf8.named.has(SourceEncoding::kUtf8));
  // Four words less one option text leaves 3, the program name included.
  EXPECT_EQ(utf8.positionalCount, 3);
  EXPECT_EQ(utf8.settings.encoding, SourceEncoding::kUtf8);
  RunOptions windows = scanOptions({"icaddlint", "in.txt", "out.txt", "/f/w"});
  EXPECT_TRUE(windows.named.has(SourceEncoding::kWindows1252) && windows.fixMode);
  // Again four words, but /f and /w are two texts in one word, so the count is 4 - 2 = 2.
  EXPECT_EQ(windows.positionalCount, 2);  // each option text found counts
  EXPECT_EQ(windows.settings.encoding, SourceEncoding::kWindows1252);
  // Option texts are matched by case: /U is not /u.
  EXPECT_FALSE(scanOptions({"icaddlint", "in.txt", "/U"}).named.has(SourceEncoding::kUtf8));
}

// Two different encodings are a usage error that names both; /h with /m is
// none, as it never was (/m wins).
TEST(EncodingOptions, TwoEncodingsConflict) {
  struct Case {
    std::vector<std::string> args;
    std::string conflict;
  };
  // Naming one encoding twice is no conflict. In "/m/h/u" the /h gives way to /m, so the message
  // names /m and /u.
  const Case cases[] = {
      {{"icaddlint", "in.txt", "/u"}, ""},
      {{"icaddlint", "in.txt", "/u/u"}, ""},
      {{"icaddlint", "in.txt", "/m", "/h"}, ""},
      {{"icaddlint", "in.txt", "/u", "/w"},
       "/u (--encoding=utf-8) and /w (--encoding=windows-1252) name different encodings; give only the one "
       "the source is written in"},
      {{"icaddlint", "in.txt", "/h/w"},
       "/h (--encoding=cp437) and /w (--encoding=windows-1252) name different encodings; give only the one "
       "the source is written in"},
      {{"icaddlint", "in.txt", "/m/h/u"},
       "/m (--encoding=mac) and /u (--encoding=utf-8) name different encodings; give only the one the "
       "source is written in"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodingConflict(scanOptions(c.args)), c.conflict) << c.args.back();
  // /h stands last here, so this would fail if the last one named won.
  RunSettings macWins = scanOptions({"icaddlint", "in.txt", "/m", "/h"}).settings;
  EXPECT_EQ(macWins.encoding, SourceEncoding::kMac);
}

TEST(EncodingOptions, ModernEncodingNamesAndAliases) {
  struct Case {
    const char* arg;
    SourceEncoding encoding;
  };
  // Case does not matter in the long names, and aliases lead to the same value as the main name.
  const Case cases[] = {
      {"--encoding=utf-8", SourceEncoding::kUtf8},
      {"--encoding=UTF-8", SourceEncoding::kUtf8},
      {"--encoding=windows-1252", SourceEncoding::kWindows1252},
      {"--encoding=cp1252", SourceEncoding::kWindows1252},
      {"--encoding=latin-1", SourceEncoding::kLatin1},
      {"--encoding=iso-8859-1", SourceEncoding::kLatin1},
      {"--encoding=utf-16", SourceEncoding::kUtf16},
      {"--encoding=cp437", SourceEncoding::kCp437},
      {"--encoding=mac", SourceEncoding::kMac},
      {"/u", SourceEncoding::kUtf8},
      {"/w", SourceEncoding::kWindows1252},
  };
  for (const Case& c : cases) {
    std::string error;
    Request request = parseModernCommandLine({"icaddlint", c.arg, "--format=gnu", "in.txt"}, error);
    EXPECT_EQ(error, "") << c.arg;
    EXPECT_EQ(request.options.settings.encoding, c.encoding) << c.arg;
  }
  std::string error;
  // An encoding with a slash text is shown by both spellings; latin-1 is shown by its long option
  // alone.
  parseModernCommandLine({"icaddlint", "--encoding=utf-8", "--encoding=latin-1", "in.txt"}, error);
  EXPECT_EQ(
      error,
      "/u (--encoding=utf-8) and --encoding=latin-1 name different encodings; give only the one the source "
      "is written in");
  error.clear();
  parseModernCommandLine({"icaddlint", "--encoding=ebcdic", "in.txt"}, error);
  EXPECT_EQ(error,
            "unknown encoding 'ebcdic' (known: auto, bytes, utf-8, windows-1252 (cp1252), latin-1 "
            "(iso-8859-1), utf-16, cp437, "
            "mac)");
  error.clear();
  // The two spellings name one encoding, so they agree.
  parseModernCommandLine({"icaddlint", "--encoding=utf-8", "/u", "in.txt"}, error);
  EXPECT_EQ(error, "");
  // A classic-looking line is shown in the modern form, with its encoding.
  error.clear();
  // The named encoding takes the place of the --encoding=bytes that is suggested when a classic
  // line names none.
  parseModernCommandLine({"icaddlint", "in.txt", "out.txt", "/f", "/w", "--format=json"}, error);
  EXPECT_NE(error.find("icaddlint --fix --repair=classic -o out.txt --line-ends=crlf --encoding=windows-1252 "
                       "--format=json in.txt"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace icaddlint
