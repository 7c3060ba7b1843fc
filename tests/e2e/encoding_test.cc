#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

const char* const kUtf8Text =
    "<h1>\xC3\x9C"
    "bersicht</h1>\r\n<para>Zur\xC3\xBC"
    "ck, 5 \xE2\x82\xAC.</para>\r\n";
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
      {kWindowsText, "/w",
       "<h1>Caf&eacute;</h1>\r\n<para>&ldquo;Quotes&rdquo; &ndash; 5 &#x20AC;.</para>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Sandbox box;
    box.write("cleancr.rul", "");
    box.write("in.txt", c.source);
    ToolResult check = box.run({"in.txt", c.option});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(dos("\n*** U+20AC EURO SIGN has no ICADD entity, used 1 Times")),
              std::string::npos)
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
    EXPECT_NE(again.out.find("Numeric character reference to U+20AC EURO SIGN used 1 Times"),
              std::string::npos)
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
  const std::string utf8 =
      "<h1>Zur\xC3\xBC"
      "ck</h1>\n<para>\xC3\x9C"
      "bersicht</para>\n";
  const std::string cp1252 =
      "<h1>Caf\xE9</h1>\n<para>\x93Quotes\x94 \x96"
      " dash</para>\n";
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
      {cp1252, {}, "note: the file looks like Windows-1252; read it with /w (--encoding=windows-1252)"},
      {cp1252, {"/w"}, nullptr},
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
      EXPECT_EQ(result.err.rfind(std::string("icaddlint: ") + c.note, 0), 0u)
          << context << ": " << result.err;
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

// ASCII text as UTF-16 with its byte order mark, in either byte order.
std::string utf16Of(const std::string& ascii, bool big) {
  std::string bytes = big ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (char c : ascii) bytes += big ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  return bytes;
}

// The repaired copy of a UTF-16 source keeps its line ends as the other
// encodings' copies do: CR LF stays CR LF (not CR alone), LF stays LF.
TEST(Utf16Repair, KeepsTheLineEnds) {
  const std::string body = "<h1>T</h1>|<para>Caf&eacute; " + std::string(100, 'a') + "</para>|";
  auto withEnds = [&body](const std::string& end) {
    std::string text;
    for (char c : body) text += c == '|' ? end : std::string(1, c);
    return text;
  };
  for (bool big : {false, true}) {
    for (const std::string& end : {std::string("\r\n"), std::string("\n")}) {
      SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (end == "\n" ? " LF" : " CR LF"));
      Sandbox box;
      box.write("u16.txt", utf16Of(withEnds(end), big));
      ToolResult fix = box.run({"--fix", "--encoding=utf-16", "-q", "-o", "o.txt", "u16.txt"});
      EXPECT_EQ(box.read("o.txt"), withEnds(end));
      EXPECT_EQ(fix.status, 0) << fix.err << fix.out;
      ToolResult check = box.run({"--check", "o.txt"});
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_EQ(check.out.find("No line feeds"), std::string::npos) << check.out;
    }
    // The first line end read is the one whose CR ends the first 64 KiB the
    // run looks at, and whose LF comes after them.
    const std::string longLine = "<para>" + std::string(32753, 'a') + "</para>\r\n<para>b</para>\r\n";
    ASSERT_EQ(utf16Of(longLine, big).find(big ? std::string("\0\r", 2) : std::string("\r\0", 2)), 65534u);
    Sandbox box;
    box.write("long.txt", utf16Of(longLine, big));
    box.run({"--fix", "--encoding=utf-16", "-q", "-o", "o.txt", "long.txt"});
    EXPECT_EQ(box.read("o.txt"), longLine);
  }
}

// The repaired copy of a UTF-16 source, ASCII with entities, is checked as
// it was written, not read again as UTF-16: the run's count is the count of
// a check of the copy.
TEST(Utf16Repair, TheCopyIsCheckedAsItWasWritten) {
  // Latin-1 characters are one byte and a zero in UTF-16LE, as ASCII is.
  const std::string head = "<h1>T</h1>\n<para>Caf\xE9 " + std::string(100, 'a');
  std::string wide = utf16Of(head + "</para>\n", false);
  // A character without an entity stays one to decide on, as a numeric
  // reference, as in the copies of the other encodings.
  std::string euro =
      utf16Of(head, false) + std::string("\xAC\x20", 2) + utf16Of("</para>\n", false).substr(2);
  Sandbox box;
  box.write("clean.txt", wide);
  box.write("euro.txt", euro);
  ToolResult fix = box.run({"--fix", "--encoding=utf-16", "-o", "o.txt", "clean.txt"});
  EXPECT_EQ(fix.status, 0) << fix.err << fix.out;
  EXPECT_NE(fix.err.find("repaired copy: 0 errors remain (the source had 0)"), std::string::npos) << fix.err;
  EXPECT_EQ(box.read("o.txt"), "<h1>T</h1>\n<para>Caf&eacute; " + std::string(100, 'a') + "</para>\n");
  EXPECT_EQ(box.run({"--check", "o.txt"}).status, 0);

  // A character without an entity is a warning of the modern form; the
  // copy's count of them is the source's.
  ToolResult withEuro =
      box.run({"--fix", "--encoding=utf-16", "--max-warnings=0", "-o", "e.txt", "euro.txt"});
  EXPECT_EQ(withEuro.status, 1) << withEuro.err;
  EXPECT_NE(withEuro.err.find("repaired copy: 0 errors remain (the source had 0)"), std::string::npos)
      << withEuro.err;
  EXPECT_EQ(box.run({"--fix", "--encoding=utf-16", "-o", "e.txt", "euro.txt"}).status, 0);
  ToolResult again = box.run({"--check", "--encoding=utf-8", "e.txt"});
  EXPECT_NE(again.out.find("Numeric character reference to U+20AC EURO SIGN used 1 Times"), std::string::npos)
      << again.out;

  // The same holds for the HTML report, which shows what remains in the copy.
  ToolResult page = box.run({"--fix", "--encoding=utf-16", "--format=html", "-o", "p.txt", "clean.txt"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("Findings that remain in the repaired copy</h3>\n<p>No findings.</p>"),
            std::string::npos)
      << page.out;
}

// The modern form reads a file in the encoding its first 64 KiB show,
// says so once on standard error unless it is ASCII, and the JSON report
// carries it; --encoding=bytes reads the bytes as they are.
TEST(EncodingAuto, TheModernFormReadsTheEncodingItFinds) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<h1>T</h1>\n<para>Text</para>\n")) utf16 += std::string(1, c) + '\0';
  // Valid UTF-8 for more than 64 KiB, then a byte that is not.
  std::string lateFault = "<para>caf\xC3\xA9 " + std::string(70000, 'a') + " \xE9</para>\n";
  const struct {
    std::string bytes;
    std::vector<std::string> options;
    const char* encoding;  // as the JSON report names it
    bool detected;
    const char* note;  // the start of what standard error says; null: nothing
  } cases[] = {
      {"<h1>T</h1>\n<para>Plain text.</para>\n", {}, "null", true, nullptr},
      {kUtf8Text, {}, "\"utf-8\"", true, "icaddlint: in.txt: read as UTF-8\n"},
      {std::string("\xEF\xBB\xBF") + kUtf8Text, {}, "\"utf-8\"", true, "icaddlint: in.txt: read as UTF-8\n"},
      {kWindowsText,
       {},
       "\"windows-1252\"",
       true,
       "icaddlint: in.txt: read as Windows-1252; a DOS or Macintosh file needs /h or /m"},
      {"<para>\x81\x93x\x94</para>\n", {}, "null", true, "icaddlint: in.txt: read as bytes"},
      {utf16, {}, "\"utf-16\"", true, "icaddlint: in.txt: read as UTF-16\n"},
      {lateFault, {}, "\"utf-8\"", true, "icaddlint: in.txt: read as UTF-8\n"},
      {kUtf8Text, {"--encoding=bytes"}, "null", false, "icaddlint: in.txt: note: the file is UTF-8"},
      {kUtf8Text, {"--encoding=auto"}, "\"utf-8\"", true, "icaddlint: in.txt: read as UTF-8\n"},
      {kWindowsText,
       {"--encoding=utf-8"},
       "\"utf-8\"",
       false,
       "icaddlint: in.txt: note: the file does not look"},
      {kWindowsText, {"--encoding=cp437"}, "\"cp437\"", false, nullptr},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.write("in.txt", c.bytes);
    std::vector<std::string> args{"--format=json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.txt");
    ToolResult result = box.run(args);
    std::string context =
        ::testing::PrintToString(c.bytes.substr(0, 30)) + (c.options.empty() ? "" : " " + c.options[0]);
    EXPECT_NE(result.status, 2) << context << ": " << result.err;
    EXPECT_NE(result.out.find(std::string("\"encoding\": ") + c.encoding +
                              ",\n        \"encodingDetected\": " + (c.detected ? "true" : "false")),
              std::string::npos)
        << context << ": " << result.out.substr(0, 300);
    if (c.note == nullptr) {
      EXPECT_EQ(result.err, "") << context;
    } else {
      EXPECT_EQ(result.err.rfind(c.note, 0), 0u) << context << ": " << result.err;
    }
  }
  // Standard input is read the same way.
  Sandbox piped;
  ToolResult fromPipe = piped.runWithInput(kUtf8Text, {"--format=json", "-"});
  EXPECT_NE(fromPipe.out.find("\"encoding\": \"utf-8\",\n        \"encodingDetected\": true"),
            std::string::npos)
      << fromPipe.out.substr(0, 300);
  EXPECT_EQ(fromPipe.err, "icaddlint: standard input: read as UTF-8\n");
  // Past the first 64 KiB a byte that is not UTF-8 is reported as under
  // --encoding=utf-8, its byte kept.
  Sandbox box;
  box.write("late.txt", lateFault);
  ToolResult late = box.run({"--format=gnu", "late.txt"});
  EXPECT_NE(late.out.find("[invalid-utf8]"), std::string::npos) << late.out;
}

// The classic form reads bytes whatever they are; its notes name the option
// that fits.
TEST(EncodingAuto, TheClassicFormKeepsReadingBytes) {
  Sandbox box;
  box.write("in.txt", kWindowsText);
  ToolResult check = box.run({"in.txt"});
  EXPECT_NE(check.out.find(dos("\n*** Character 233 (\xE9) used 1 Times")), std::string::npos) << check.out;
  EXPECT_EQ(
      check.err,
      "icaddlint: note: the file looks like Windows-1252; read it with /w (--encoding=windows-1252) to have "
      "each character that is not ASCII written as its entity; a DOS or Macintosh file needs /h or /m\n");
}

}  // namespace
}  // namespace icaddlint::testing
