/*
 * Writes byte strings as files into a fresh sandbox, runs the built tool on each with a report
 * name, and checks for status 2, the expected start of standard error and no report left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

// Gives just the beginning of the message, up to the opening bracket, so callers must compare it
// as a prefix.
std::string formatRefusal(const std::string& name) {
  return "\n\n*** Sorry, this is a " + name + " file. Use " + name +
         "\nto read this file and export an ASCII file. Only ASCII"
         "\nfiles containing ICADD tags meet the ICADD/Texas standards."
         "\nIf you do not own a copy of " +
         name +
         ", then purchase the"
         "\nWord for Word software from Mastersoft (";
}

// The built recogniser on real files, so that its numbers and the
// checker's refusals meet.
TEST(Screening, RealRecogniserRefusesEbcdicAndPictures) {
  struct Case {
    const char* name;
    std::string source;
    std::string errStart;
  };
  // "<ti>Notes</ti>" and a line of text in code page 037, lines ending 0D 25.
  const std::string ebcdic =
      "\x4C\xA3\x89\x6E\xD5\x96\xA3\x85\xA2\x4C\x61\xA3\x89\x6E\x0D\x25"
      "\x4C\x97\x81\x99\x81\x6E\xE3\x88\x85\x40\x94\x85\x85\xA3\x89\x95\x87\x40"
      "\x89\xA2\x40\x96\x95\x40\xD4\x96\x95\x84\x81\xA8\x40\x81\xA3\x40\xF1\xF0"
      "\x4B\x40\xC1\x93\x93\x40\x81\x99\x85\x40\xA6\x85\x93\x83\x96\x94\x85\x4B"
      "\x4C\x61\x97\x81\x99\x81\x6E\x0D\x25";
  // The explicit length keeps the zero bytes: without it the string would end at the first one,
  // after 8 bytes. The 33 are the signature (8) and the IHDR chunk (4 + 4 + 13 + 4).
  const std::string png(
      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0"
      "\x90\x91\x68\x36",
      33);
  const Case cases[] = {
      {"book.txt", ebcdic, formatRefusal("EBSDIC")},
      {"book.png", png, "\n\n*** Sorry, this is an image file, not a text: book.png\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write(c.name, c.source);
    ToolResult result = box.run({c.name, "rep.txt"});
    EXPECT_EQ(result.status, 2) << c.name;
    // rfind from position 0 can match at the very start alone, so text after errStart is left
    // open.
    EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << c.name << result.err;
    EXPECT_FALSE(box.exists("rep.txt")) << c.name;
  }
}

}  // namespace
}  // namespace icaddlint::testing
