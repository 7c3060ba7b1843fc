#include <gtest/gtest.h>

#include <string>

#include "encoding/source_encoding.h"

namespace icaddlint {
namespace {

// What --encoding=auto makes of sample bytes.
TEST(EncodingGuess, SampleBytes) {
  struct Case {
    std::string bytes;
    bool complete;  // the bytes are the whole source
    SourceEncoding encoding;
    bool ascii;
  };
  const std::string longAscii(70000, 'a');
  const Case cases[] = {
      {"", true, SourceEncoding::kNone, true},
      {"<para>plain</para>\r\n", true, SourceEncoding::kNone, true},
      {"\xEF\xBB\xBF<para>x</para>", true, SourceEncoding::kUtf8, false},
      {"\xFF\xFE<\0p\0", true, SourceEncoding::kUtf16, false},
      {"\xFE\xFF\0<\0p", true, SourceEncoding::kUtf16, false},
      {"Zur\xC3\xBC"
       "ck \xE2\x80\x94 \xF0\x9F\x98\x80",
       true, SourceEncoding::kUtf8, false},
      // Curly quotes and an e acute of Windows-1252.
      {"\x93Quotes\x94 caf\xE9", true, SourceEncoding::kWindows1252, false},
      // Overlong, surrogate and past U+10FFFF forms are not UTF-8; their bytes
      // are all Windows-1252 characters.
      {"a\xC0\xAF", true, SourceEncoding::kWindows1252, false},
      {"a\xED\xA0\x80", true, SourceEncoding::kWindows1252, false},
      {"a\xF4\xA0\x80\x80", true, SourceEncoding::kWindows1252, false},
      // One ill-formed sequence among well-formed ones: not UTF-8.
      {"Zur\xC3\xBC"
       "ck caf\xE9",
       true, SourceEncoding::kWindows1252, false},
      // A byte Windows-1252 leaves undefined: the bytes are read as they are.
      {"\x93Quotes\x94 \x81", true, SourceEncoding::kNone, false},
      {"\x8D\x8F\x90\x9D", true, SourceEncoding::kNone, false},
      // A sequence cut by the end of what was looked at goes on past it...
      {"caf\xC3\xA9 \xE2\x80", false, SourceEncoding::kUtf8, false},
      // ...but at the end of the source it is ill-formed.
      {"caf\xC3\xA9 \xE2\x80", true, SourceEncoding::kWindows1252, false},
      {longAscii, false, SourceEncoding::kNone, true},
  };
  for (const Case& c : cases) {
    EncodingGuess guess = guessSourceEncoding(c.bytes, c.complete);
    EXPECT_EQ(guess.encoding, c.encoding) << ::testing::PrintToString(c.bytes.substr(0, 40));
    EXPECT_EQ(guess.ascii, c.ascii) << ::testing::PrintToString(c.bytes.substr(0, 40));
  }
}

}  // namespace
}  // namespace icaddlint
