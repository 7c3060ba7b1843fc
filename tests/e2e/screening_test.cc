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
      {"176", "Microsoft Word 2007 or later"}, {"188", "UTF-16 Unicode"},
      {"251", "unknown"},   {"252", nullptr},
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
