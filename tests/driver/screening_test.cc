// The screening of whole runs in memory, with a classifier that gives a
// chosen format number: which numbers are refused, under which name, and
// how the Tactura signature weighs against them.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "driver/memory_system.h"

namespace icaddlint::testing {
namespace {

// What a screened run leaves behind, taken out of its world before that world is gone. Status 2 is
// the refusal the tests look for.
struct Screened {
  int status;
  std::string err;
  bool reported;  // the run went on and wrote its report
};

// Runs a classic check of one source in a world of its own, with the report going to rep.txt. The
// source must therefore not be given that name.
Screened screen(int format, const std::string& source, const std::string& name = "in.txt") {
  MemorySystem world;
  world.classifier.format = format;
  world.files[name] = source;
  int status = runIcaddlint({"icaddlint", name, "rep.txt"}, world);
  // The world began without rep.txt, so finding it means that this run wrote it. count() looks
  // without adding an entry, as operator[] would.
  return {status, world.err.contents(), world.files.count("rep.txt") != 0};
}

// Only the beginning of the message, up to the open bracket. The caller compares it as a prefix
// and checks the end separately, so the text between the two is not pinned down.
std::string formatRefusal(const std::string& name) {
  return "\n\n*** Sorry, this is a " + name + " file. Use " + name +
         "\nto read this file and export an ASCII file. Only ASCII"
         "\nfiles containing ICADD tags meet the ICADD/Texas standards."
         "\nIf you do not own a copy of " +
         name +
         ", then purchase the"
         "\nWord for Word software from Mastersoft (";
}

// The whole message, with no line end after it. It is a plain pointer so that it can stand in a
// table column where null means accepted.
const char* const kTacturaRefusal =
    "\n\n*** Sorry, this is a Tactura file. Use Tactura"
    "\nto read this file and export an ASCII file. Only ASCII"
    "\nfiles containing ICADD tags meet the ICADD/Texas standards."
    "\nUse the Control-F4 feature to export to an ASCII line file.";

TEST(Screening, FormatNumberDecides) {
  struct Case {
    int format;
    const char* refusedAs;  // null: accepted
  };
  // The rows stand on both sides of two edges: 1 is accepted and 2 refused, 62 is refused and 63
  // accepted. Some refused numbers have no name of their own and read "unknown". Numbers 44 to 51
  // have messages of another form and are left to the next test.
  const Case cases[] = {
      {-1, nullptr},
      {0, nullptr},
      {1, nullptr},
      {2, "EBSDIC"},
      {3, "unknown"},
      {7, "WordPerfect 5.0/5.1"},
      {43, "Word for Windows"},
      {52, "unknown"},
      {59, "unknown"},
      {62, "unknown"},
      {63, nullptr},
      {200, nullptr},
  };
  for (const Case& c : cases) {
    Screened result = screen(c.format, "<para>x</para>\n");
    if (c.refusedAs == nullptr) {
      // Any status but 2 will do, since what the check finds in the text does not matter here.
      EXPECT_NE(result.status, 2) << c.format << result.err;
      EXPECT_TRUE(result.reported) << c.format;
      continue;
    }
    EXPECT_EQ(result.status, 2) << c.format;
    // With 0 as its second argument rfind tries the first position only, so the result is 0 for a
    // prefix and npos for anything else.
    EXPECT_EQ(result.err.rfind(formatRefusal(c.refusedAs), 0), 0u) << c.format << result.err;
    std::string tail =
        ") It costs only $150.\n\nIf you loaded this file into Tactura, Tactura would not"
        "\nrecognize the ICADD tags.\n";
    // Must end the test when it fails: the sizes are unsigned, so a message shorter than the tail
    // would make the subtraction below wrap and substr throw.
    ASSERT_GE(result.err.size(), tail.size());
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << c.format;
    EXPECT_FALSE(result.reported) << c.format;
  }
}

TEST(Screening, ModernFormatsNameARemedy) {
  // The two closing lines: formats 44 to 47, which can be turned into text, end with this one, and
  // 48 to 51 with the next.
  const std::string standards = "\nOnly ASCII files containing ICADD tags meet the ICADD/Texas standards.\n";
  const std::string notText = "\nOnly plain text files (ASCII, with ICADD tags) can be checked.\n";
  struct Case {
    int format;
    const char* source;  // the file's name
    std::string err;
  };
  // The second row for 47 has a name with blanks, brackets and an apostrophe. The heading shows it
  // as it is, but in the command it is quoted for the shell: the quotes close, \' gives the
  // apostrophe, and they open again. The plain in.txt stays unquoted, and the converted file is
  // the source's name with .txt added.
  const Case cases[] = {
      {44, "in.txt",
       "\n\n*** Sorry, this is a Microsoft Word 2007 or later file: in.txt"
       "\nOpen it in Word or LibreOffice Writer and use \"Save as\" with the file"
       "\ntype \"Plain Text (.txt)\", then check the text file." +
           standards},
      {45, "in.txt",
       "\n\n*** Sorry, this is a LibreOffice Writer file: in.txt"
       "\nOpen it in LibreOffice Writer and use \"Save as\" with the file type"
       "\n\"Text (.txt)\", then check the text file." +
           standards},
      {46, "in.txt",
       "\n\n*** Sorry, this is a Portable Document Format file: in.txt"
       "\nExtract its text, for example with\n    pdftotext in.txt"
       "\n(in the Debian package poppler-utils), then check the text file." +
           standards},
      {47, "in.txt",
       "\n\n*** Sorry, this is a UTF-16 Unicode file: in.txt"
       "\nConvert it to UTF-8 or ASCII, for example with"
       "\n    iconv -f UTF-16 -t UTF-8 in.txt > in.txt.txt\nthen check the converted file, or check it as it "
       "is with --encoding=utf-16." +
           standards},
      {47, "Chapter 1 (Tom's).txt",
       "\n\n*** Sorry, this is a UTF-16 Unicode file: Chapter 1 (Tom's).txt"
       "\nConvert it to UTF-8 or ASCII, for example with"
       "\n    iconv -f UTF-16 -t UTF-8 'Chapter 1 (Tom'\\''s).txt' > 'Chapter 1 (Tom'\\''s).txt.txt'"
       "\nthen check the converted file, or check it as it is with --encoding=utf-16." +
           standards},
      {48, "in.txt", "\n\n*** Sorry, this is an image file, not a text: in.txt" + notText},
      {49, "in.txt",
       "\n\n*** Sorry, this is an archive or compressed file, not a text: in.txt"
       "\nUnpack it and check the text files in it one by one." +
           notText},
      {50, "in.txt", "\n\n*** Sorry, this is a program or library, not a text: in.txt" + notText},
      {51, "in.txt", "\n\n*** Sorry, this is an audio or video file, not a text: in.txt" + notText},
  };
  for (const Case& c : cases) {
    // The third argument is the file's name, not its text; the text is the same in each row, so
    // only number and name can change the message.
    Screened result = screen(c.format, "<para>x</para>\n", c.source);
    EXPECT_EQ(result.status, 2) << c.format;
    EXPECT_EQ(result.err, c.err) << c.format;
    EXPECT_FALSE(result.reported) << c.format;
  }
}

TEST(Screening, TacturaSignatureIsExact) {
  struct Case {
    int format;
    const char* source;
    const char* err;  // null: accepted
  };
  // Formats 0 and 1 are accepted by themselves, so a refusal here comes from the signature. Its
  // four bytes are enough without more text, but small letters or three bytes are not.
  const Case cases[] = {
      {0, "^TAC rest of file", kTacturaRefusal},
      {1, "^TAC", kTacturaRefusal},
      {0, "^tac rest of file", nullptr},
      {0, "^TA", nullptr},
  };
  for (const Case& c : cases) {
    Screened result = screen(c.format, c.source);
    if (c.err != nullptr) {
      EXPECT_EQ(result.status, 2) << c.source;
      EXPECT_EQ(result.err, c.err) << c.source;
      EXPECT_FALSE(result.reported) << c.source;
    } else {
      EXPECT_NE(result.status, 2) << c.source;
      EXPECT_TRUE(result.reported) << c.source;
    }
  }
  // A refused format wins over the signature.
  Screened both = screen(2, "^TAC");
  // Both refusals open with the same words, so it is the format's name in the prefix that shows
  // which one was given.
  EXPECT_EQ(both.err.rfind(formatRefusal("EBSDIC"), 0), 0u) << both.err;
}

// The run as a whole works in memory: screening, the clean-up's rules and
// the pre-processing's, the report and the target.
TEST(Screening, WholeRunInMemory) {
  // The classifier keeps its format 0, so screening lets the source through.
  MemorySystem world;
  const std::string text(100, 'x');
  world.files["in.txt"] = "<h1>T</h1>\n<p>" + text + "</p>\n<para></para>\n";
  world.files["improve.rul"] = "i \"<p>\" \"<para>\"\ni \"</p>\" \"</para>\"\n";
  world.files["cleancr.rul"] = "\"<para></para>\" \"\"\n";
  int status = runIcaddlint({"icaddlint", "in.txt", "out.txt", "rep.txt", "/f", "/g"}, world);
  EXPECT_EQ(status, 0) << world.err.contents();
  EXPECT_EQ(world.err.contents(), "icaddlint: repaired copy: 0 errors remain (the source had 0)\n");
  // The rules turn <p> into <para> and delete the empty pair, whose line end remains as the blank
  // last line; each LF is written as CR LF. A target never written would fail here, as operator[]
  // would add it empty and the count below would still be 5.
  EXPECT_EQ(world.files["out.txt"], "<h1>T</h1>\r\n<para>" + text + "</para>\r\n\r\n");
  EXPECT_NE(world.files["rep.txt"].find("TOTAL ERRORS DETECTED = 0"), std::string::npos);
  // Nothing but the named files is left.
  EXPECT_EQ(world.files.size(), 5u);
}

}  // namespace
}  // namespace icaddlint::testing
