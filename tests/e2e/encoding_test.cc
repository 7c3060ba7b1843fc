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

// What the run learns of the bytes is said on standard error, where the
// encoding given (or none) misreads them.
TEST(EncodingNotes, NameTheOptionThatFits) {
  const std::string utf8 = "<h1>Zur\xC3\xBC" "ck</h1>\n<para>\xC3\x9C" "bersicht</para>\n";
  const std::string cp1252 = "<h1>Caf\xE9</h1>\n<para>\x93Quotes\x94 \x96" " dash</para>\n";
  const struct {
    std::string bytes;
    std::vector<std::string> options;
    const char* note;  // null: none
  } cases[] = {
      {utf8, {}, "note: the file is UTF-8 with characters that are not ASCII; read it with /u"},
      {utf8, {"/h"}, "warning: the file is UTF-8, which the /h table misreads"},
      {utf8, {"/m"}, "warning: the file is UTF-8, which the /m table misreads"},
      {utf8, {"/u"}, nullptr},
      {cp1252, {"/u"}, "note: the file does not look like UTF-8"},
      {cp1252, {}, nullptr},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.write("in.txt", c.bytes);
    std::vector<std::string> args{"in.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult result = box.run(args);
    std::string context = c.options.empty() ? "no option" : c.options[0];
    if (c.note == nullptr) {
      EXPECT_EQ(result.err, "") << context;
    } else {
      EXPECT_EQ(result.err.rfind(std::string("icaddlint: ") + c.note, 0), 0u) << context << ": " << result.err;
    }
  }
}

TEST(EncodingNotes, TwoEncodingsAreAUsageError) {
  Sandbox box;
  box.write("in.txt", "<para>x</para>\n");
  ToolResult result = box.run({"in.txt", "/u", "/w"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("name different encodings"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

// UTF-16 is read with --encoding=utf-16 when it has its byte order mark.
TEST(EncodingNotes, Utf16IsReadByRequest) {
  auto utf16 = [](const std::string& ascii, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char c : ascii) bytes += std::string(1, c) + std::string(1, '\0');
    return bytes;
  };
  const std::string text = "<h1>T</h1>\n<para>" + std::string(100, 'a') + "</para>\n";
  Sandbox box;
  box.write("marked.txt", utf16(text, true));
  box.write("bare.txt", utf16(text, false));
  ToolResult refused = box.run({"marked.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--encoding=utf-16"), std::string::npos) << refused.err;
  ToolResult read = box.run({"--encoding=utf-16", "marked.txt"});
  EXPECT_EQ(read.status, 0) << read.err << read.out;
  ToolResult bare = box.run({"--encoding=utf-16", "bare.txt"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("no UTF-16 byte order mark"), std::string::npos) << bare.err;
}

}  // namespace
}  // namespace icaddlint::testing
