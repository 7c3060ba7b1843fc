#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the tool whose recogniser is a stand-in that exits with a
// chosen status.
class ScreeningBox : public Sandbox {
 public:
  ScreeningBox() {
    fs::create_directories(path("bin"));
    fs::create_directories(path("libexec/icaddlint"));
    fs::copy_file(toolPath(), path("bin/icaddlint"));
    std::string standIn = std::string(std::getenv("ICADDLINT_BUILD_DIR")) + "/tests/stand_in_helper";
    fs::copy_file(standIn, path("libexec/icaddlint/autorec"));
  }
  ToolResult screen(const std::string& status, const std::string& source) {
    ::setenv("ICADDLINT_STAND_IN_STATUS", status.c_str(), 1);
    write("in.txt", source);
    ToolResult result = runProgram(path("bin/icaddlint"), {"icaddlint", "in.txt", "rep.txt"});
    ::unsetenv("ICADDLINT_STAND_IN_STATUS");
    return result;
  }
};

std::string formatRefusal(const std::string& name) {
  return "\n\n*** Sorry, this is a " + name + " file. Use " + name +
         "\nto read this file and export an ASCII file. Only ASCII"
         "\nfiles containing ICADD tags meet the ICADD/Texas standards."
         "\nIf you do not own a copy of " + name + ", then purchase the"
         "\nWord for Word software from Mastersoft (";
}

const char* const kTacturaRefusal =
    "\n\n*** Sorry, this is a Tactura file. Use Tactura"
    "\nto read this file and export an ASCII file. Only ASCII"
    "\nfiles containing ICADD tags meet the ICADD/Texas standards."
    "\nUse the Control-F4 feature to export to an ASCII line file.";

TEST(Screening, RecogniserStatusDecides) {
  struct Case {
    const char* status;
    const char* refusedAs;  // null: accepted
  };
  const Case cases[] = {
      {"0", nullptr},       {"7", nullptr},
      {"8", "EBSDIC"},      {"12", "unknown"},
      {"28", "WordPerfect 5.0/5.1"}, {"172", "Word for Windows"},
      {"208", "unknown"},   {"251", "unknown"},   {"252", nullptr},
      {"255", nullptr},     {"crash", nullptr},
  };
  for (const Case& c : cases) {
    ScreeningBox box;
    ToolResult result = box.screen(c.status, "<para>x</para>\n");
    if (c.refusedAs == nullptr) {
      EXPECT_NE(result.status, 2) << c.status << result.err;
      EXPECT_TRUE(box.exists("rep.txt")) << c.status;
      continue;
    }
    EXPECT_EQ(result.status, 2) << c.status;
    EXPECT_EQ(result.err.rfind(formatRefusal(c.refusedAs), 0), 0u) << c.status << result.err;
    std::string tail = ") It costs only $150.\n\nIf you loaded this file into Tactura, Tactura would not"
                       "\nrecognize the ICADD tags.\n";
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << c.status;
    EXPECT_FALSE(box.exists("rep.txt")) << c.status;
  }
}

// Formats of today: the advice names a program that does the conversion,
// and the file, quoted for the shell where it has to be.
TEST(Screening, ModernFormatsNameARemedy) {
  const std::string standards =
      "\nOnly ASCII files containing ICADD tags meet the ICADD/Texas standards.\n";
  const std::string notText = "\nOnly plain text files (ASCII, with ICADD tags) can be checked.\n";
  struct Case {
    const char* status;
    const char* source;  // the file's name
    std::string err;
  };
  const Case cases[] = {
      {"176", "in.txt",
       "\n\n*** Sorry, this is a Microsoft Word 2007 or later file: in.txt"
       "\nOpen it in Word or LibreOffice Writer and use \"Save as\" with the file"
       "\ntype \"Plain Text (.txt)\", then check the text file." + standards},
      {"180", "in.txt",
       "\n\n*** Sorry, this is a LibreOffice Writer file: in.txt"
       "\nOpen it in LibreOffice Writer and use \"Save as\" with the file type"
       "\n\"Text (.txt)\", then check the text file." + standards},
      {"184", "in.txt",
       "\n\n*** Sorry, this is a Portable Document Format file: in.txt"
       "\nExtract its text, for example with\n    pdftotext in.txt"
       "\n(in the Debian package poppler-utils), then check the text file." + standards},
      {"188", "in.txt",
       "\n\n*** Sorry, this is a UTF-16 Unicode file: in.txt"
       "\nConvert it to UTF-8 or ASCII, for example with"
       "\n    iconv -f UTF-16 -t UTF-8 in.txt > in.txt.txt\nthen check the converted file." +
           standards},
      {"188", "Chapter 1 (Tom's).txt",
       "\n\n*** Sorry, this is a UTF-16 Unicode file: Chapter 1 (Tom's).txt"
       "\nConvert it to UTF-8 or ASCII, for example with"
       "\n    iconv -f UTF-16 -t UTF-8 'Chapter 1 (Tom'\\''s).txt' > 'Chapter 1 (Tom'\\''s).txt.txt'"
       "\nthen check the converted file." + standards},
      {"192", "in.txt", "\n\n*** Sorry, this is an image file, not a text: in.txt" + notText},
      {"196", "in.txt",
       "\n\n*** Sorry, this is an archive or compressed file, not a text: in.txt"
       "\nUnpack it and check the text files in it one by one." + notText},
      {"200", "in.txt", "\n\n*** Sorry, this is a program or library, not a text: in.txt" + notText},
      {"204", "in.txt", "\n\n*** Sorry, this is an audio or video file, not a text: in.txt" + notText},
  };
  for (const Case& c : cases) {
    ScreeningBox box;
    ::setenv("ICADDLINT_STAND_IN_STATUS", c.status, 1);
    box.write(c.source, "<para>x</para>\n");
    ToolResult result = box.runProgram(box.path("bin/icaddlint"), {"icaddlint", c.source, "rep.txt"});
    ::unsetenv("ICADDLINT_STAND_IN_STATUS");
    EXPECT_EQ(result.status, 2) << c.status;
    EXPECT_EQ(result.err, c.err) << c.status;
    EXPECT_EQ(result.out, "") << c.status;
    EXPECT_FALSE(box.exists("rep.txt")) << c.status;
  }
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
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0"
                        "\x90\x91\x68\x36",
                        33);
  const Case cases[] = {
      {"book.txt", ebcdic, formatRefusal("EBSDIC")},
      {"book.png", png, "\n\n*** Sorry, this is an image file, not a text: book.png\n"},
  };
  for (const Case& c : cases) {
    ScreeningBox box;
    fs::copy_file(std::string(std::getenv("ICADDLINT_BUILD_DIR")) + "/libexec/icaddlint/autorec",
                  box.path("libexec/icaddlint/autorec"), fs::copy_options::overwrite_existing);
    box.write(c.name, c.source);
    ToolResult result = box.runProgram(box.path("bin/icaddlint"), {"icaddlint", c.name, "rep.txt"});
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << c.name << result.err;
    EXPECT_FALSE(box.exists("rep.txt")) << c.name;
  }
}

TEST(Screening, TacturaSignatureIsExact) {
  struct Case {
    const char* status;
    const char* source;
    const char* err;  // null: accepted
  };
  const Case cases[] = {
      {"0", "^TAC rest of file", kTacturaRefusal},
      {"4", "^TAC", kTacturaRefusal},
      {"0", "^tac rest of file", nullptr},
      {"0", "^TA", nullptr},
      // A refused format wins over the signature.
      {"8", "^TAC", nullptr},
  };
  for (const Case& c : cases) {
    ScreeningBox box;
    ToolResult result = box.screen(c.status, c.source);
    if (std::string(c.status) == "8") {
      EXPECT_EQ(result.err.rfind(formatRefusal("EBSDIC"), 0), 0u);
    } else if (c.err != nullptr) {
      EXPECT_EQ(result.status, 2) << c.source;
      EXPECT_EQ(result.err, c.err) << c.source;
      EXPECT_FALSE(box.exists("rep.txt"));
    } else {
      EXPECT_NE(result.status, 2) << c.source;
    }
  }
}

TEST(Screening, MissingRecogniserAcceptsTheFile) {
  ScreeningBox box;
  fs::remove(box.path("libexec/icaddlint/autorec"));
  ToolResult result = box.screen("8", "<para>x</para>\n");
  EXPECT_NE(result.status, 2) << result.err;
  EXPECT_TRUE(box.exists("rep.txt"));
}

}  // namespace
}  // namespace icaddlint::testing
