#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const char* const kUtf8Text = "<h1>\xC3\x9C" "bersicht</h1>\r\n<para>Zur\xC3\xBC" "ck, 5 \xE2\x82\xAC.</para>\r\n";
const char* const kWindowsText = "<h1>Caf\xE9</h1>\r\n<para>\x93Quotes\x94 \x96 5 \x80.</para>\r\n";

// The classic command line learns /u and /w beside its seven options; the
// rest of it stays as it was.
TEST(ClassicEncodingOptions, CheckAndFixThroughTheTool) {
  struct Case {
    const char* source;
    const char* option;
    const char* repaired;
  };
  const Case cases[] = {
      {kUtf8Text, "/u", "<h1>&Uuml;bersicht</h1>\r\n<para>Zur&uuml;ck, 5 &#x20AC;.</para>\r\n"},
      {kWindowsText, "/w", "<h1>Caf&eacute;</h1>\r\n<para>&ldquo;Quotes&rdquo; &ndash; 5 &#x20AC;.</para>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Sandbox box;
    box.write("cleancr.rul", "");
    box.write("in.txt", c.source);
    ToolResult check = box.run({"in.txt", c.option});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(dos("\n*** U+20AC EURO SIGN has no ICADD entity, used 1 Times")), std::string::npos)
        << check.out;
    // The short lines are the other error.
    EXPECT_NE(check.out.find(dos("\n\n **** TOTAL ERRORS DETECTED = 2\n")), std::string::npos) << check.out;

    // Like the seven, the option counts as an argument that names no file.
    ToolResult fix = box.run({"in.txt", "out.txt", "rep.txt", "/f", c.option});
    EXPECT_EQ(fix.status, 1);
    EXPECT_EQ(fix.out, "");
    EXPECT_EQ(box.read("out.txt"), c.repaired);
    EXPECT_NE(box.read("rep.txt").find("ICADD/Texas tag fixer"), std::string::npos);

    // The repaired copy is pure ASCII; checked again it still counts the
    // character that needs a decision.
    box.write("again.txt", box.read("out.txt"));
    ToolResult again = box.run({"again.txt", c.option});
    EXPECT_NE(again.out.find("Numeric character reference to U+20AC EURO SIGN used 1 Times"), std::string::npos)
        << again.out;
    EXPECT_EQ(again.status, 1);
  }
}

// Without the option the same file gives the classic byte-by-byte report.
TEST(ClassicEncodingOptions, WithoutThemTheReportIsClassic) {
  Sandbox box;
  box.write("in.txt", kUtf8Text);
  ToolResult check = box.run({"in.txt"});
  EXPECT_NE(check.out.find(dos("\n*** Character 195 (\xC3) used 2 Times, first at line 1, position 5")),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("U+"), std::string::npos);
}

}  // namespace
}  // namespace icaddlint::testing
