/*
 * Checks how source text in several encodings reaches the program as ASCII with entities. stream()
 * sends bytes through a CharReader alone, which lets the table test compare the classic tables
 * with the standard entities code by code. The other tests work through run(), which calls
 * runClassic() and gathers the errors, report, repaired copy and source facts in one Outcome. The
 * central check is a comparison: a decoded file must give the same copy as its entity text written
 * by hand, and the same report apart from the lines about characters that have no entity.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run_sequence.h"
#include "encoding/characters.h"
#include "findings/finding_list.h"
#include "read/char_reader.h"
#include "read/high_bit_tables.h"

namespace icaddlint {
namespace {

// Puts the top bits in the lead byte and six bits in each byte after it: U+20AC takes the
// three-byte branch and gives E2, 82, AC. Shifts bind tighter than & and |, so c >> 6 & 0x3F
// shifts first. Surrogates and values past 0x10FFFF are not checked for; the tables below stay
// under 0x10000.
std::string utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// Collects everything the reader delivers, so one source character can come back as a whole
// entity. The result of readCharacter() stays an int until it has been compared with kEnd, and is
// narrowed to char after that.
std::string stream(const std::string& bytes, SourceEncoding encoding) {
  MemoryInputSource source(bytes);
  CharReader reader;
  reader.configure(encoding);
  reader.attach(&source);
  std::string delivered;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
    delivered += static_cast<char>(c);
  return delivered;
}

// The characters of the two classic code pages from 128, as Unicode has them.
constexpr char32_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Entry 0 stands for code 128. The fixed size rejects an extra entry, but a missing one would
// shift all entries after it and leave a 0 at the end.
constexpr char32_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The Windows-1252 byte of a character, or 0 where it has none.
unsigned char windows1252Byte(char32_t c) {
  // Entry i belongs to byte 0x80 + i, and 0 marks a byte without a character: U+20AC gives 0x80
  // and U+0178 gives 0x9F. Because a c of 0 would match those marks, callers must pass a real
  // character; the tables here hold nothing below 0xA0.
  static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // In this range the byte and the Unicode value are the same number.
  if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// Each character of the classic tables, read as UTF-8 and as Windows-1252,
// becomes its standard entity. Where a classic table writes an entity of
// its own, the two differ only where listed here; where it writes an
// approximation ("(TM)", "...", a blank), today's table has the entity of
// the character, or a numeric reference where the character has none.
TEST(ClassicTables, AgainstTheStandardEntities) {
  struct Difference {
    bool mac;
    int code;
    const char* classic;
    const char* standard;
  };
  // An entry must match on both sides, so a change to either the classic or the standard text
  // fails here. The blanks after the entity for Mac code 163 are part of the classic text.
  const Difference kDifferences[] = {
      {true, 163, "&pound;   ", "&pound;"}, {true, 167, "&bgr;", "&szlig;"},
      {true, 181, "&mgr;", "&micro;"},      {true, 182, "&dgr;", "&part;"},
      {true, 183, "&Sgr;", "&sum;"},        {true, 184, "&Pgr;", "&prod;"},
      {true, 185, "&pgr;", "&pi;"},         {true, 187, "&aomacr;", "&ordf;"},
      {true, 188, "&oomacr;", "&ordm;"},    {true, 189, "&OHgr;", "&Omega;"},
      {true, 199, "&lt;&lt;", "&laquo;"},   {true, 200, "&gt;&gt;", "&raquo;"},
      {true, 207, "&aelig;", "&oelig;"},    {false, 166, "&aomacr;", "&ordf;"},
      {false, 167, "&oomacr;", "&ordm;"},   {false, 174, "&lt;&lt;", "&laquo;"},
      {false, 175, "&gt;&gt;", "&raquo;"},  {false, 224, "&agr;", "&alpha;"},
      {false, 225, "&bgr;", "&szlig;"},     {false, 226, "&Ggr;", "&Gamma;"},
      {false, 227, "&Pgr;", "&pi;"},        {false, 228, "&Sgr;", "&Sigma;"},
      {false, 229, "&sgr;", "&sigma;"},     {false, 230, "&mgr;", "&micro;"},
      {false, 231, "&tgr;", "&tau;"},       {false, 232, "&Fgr;", "&Phi;"},
      {false, 233, "&thgr;", "&Theta;"},    {false, 234, "&OHgr;", "&Omega;"},
      {false, 235, "&dgr;", "&delta;"},     {false, 249, "&bull;", "&#x2219;"},
      {false, 250, "&bull;", "&middot;"},
  };
  int same = 0;
  int approximated = 0;
  for (bool mac : {false, true}) {
    const char* const* table = mac ? MacHighBitTable : PcHighBitTable;
    const char32_t* characters = mac ? kMacRoman : kCp437;
    // The character and the classic text are taken with the same index, code - 128, so both tables
    // must be in code order.
    for (int code = 128; code < 256; ++code) {
      char32_t c = characters[code - 128];
      std::string classic = table[code - 128];
      std::string standard = stream(utf8(c), SourceEncoding::kUtf8);
      SCOPED_TRACE((mac ? "mac " : "cp437 ") + std::to_string(code) + " " + classic);
      // Where Windows-1252 has the character too, its single byte must lead to the same text as
      // the UTF-8 form. A 0 means it has none, and the comparison is skipped.
      if (unsigned char byte = windows1252Byte(c); byte != 0) {
        EXPECT_EQ(stream(std::string(1, static_cast<char>(byte)), SourceEncoding::kWindows1252), standard);
      }
      const Difference* listed = nullptr;
      for (const Difference& d : kDifferences)
        if (d.mac == mac && d.code == code) listed = &d;
      // Each code lands in one of three groups. Listed differences are tested first and raise
      // neither counter, which the sums at the end depend on.
      if (listed != nullptr) {
        EXPECT_EQ(classic, listed->classic);
        EXPECT_EQ(standard, listed->standard);
      } else if (classic == standard) {
        ++same;
      } else {
        // An approximation, never an entity of the classic table's own.
        EXPECT_TRUE(classic.empty() || classic[0] != '&' || classic.back() != ';');
        // An empty entity means the character has none, and the replacement text is expected
        // instead. Both branches build a std::string because the conditional needs one common
        // type.
        std::string_view entity = entityReference(c);
        EXPECT_EQ(standard, entity.empty() ? std::string(replacementText(c).view()) : std::string(entity));
        ++approximated;
      }
    }
  }
  // Of the 2 * 128 = 256 codes, 78 are the same and 31 are listed, which leaves 147
  // approximations. Exact counts catch a code that slips from one group to another.
  EXPECT_EQ(same, 39 + 39);
  EXPECT_EQ(approximated, 256 - 78 - static_cast<int>(std::size(kDifferences)));
}

// ICADDLINT_SOURCE_DIR must be set, since a std::string cannot be built from the null pointer
// getenv() gives otherwise.
std::string fixture(const std::string& name) {
  std::string path = std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/tests/findings/data/" + name;
  // Binary mode keeps CR LF and high bytes as they are in the file, on which the expected
  // positions and offsets depend.
  std::ifstream in(path, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value. A file that does not open is
  // recorded as a failure, and the test goes on with an empty string.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int64_t errors = 0;
  std::string report;
  std::string target;
  SourceFacts facts;
};

// With fix false a null target is passed, so Outcome::target stays empty. The report stream is
// built without an argument and writes CR LF, which without() and the searches for whole lines
// rely on.
Outcome run(const std::string& bytes, const RunSettings& settings, bool fix) {
  MemoryInputSource source(bytes);
  StringOutputStream report;
  StringOutputStream target;
  Outcome outcome;
  outcome.errors = runClassic(settings, source, report, fix ? &target : nullptr, kPasses, &outcome.facts);
  outcome.report = report.contents();
  outcome.target = target.contents();
  return outcome;
}

RunSettings reading(SourceEncoding encoding) {
  RunSettings settings;
  settings.encoding = encoding;
  return settings;
}

// The report without the lines that begin with one of the prefixes.
std::string without(const std::string& report, const std::vector<std::string>& prefixes) {
  std::string kept;
  // Each piece starts at a CR LF and runs up to the next one; searching from at + 1 skips the
  // piece's own. With the prefix A, a report of CR LF A CR LF B is cut into two pieces, and the
  // first is dropped together with its line end.
  for (std::size_t at = 0; at < report.size();) {
    std::size_t end = report.find("\r\n", at + 1);
    end = end == std::string::npos ? report.size() : end;
    std::string line = report.substr(at, end - at);
    bool drop = false;
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    // Text ahead of the first CR LF is kept whatever it says.
    for (const std::string& prefix : prefixes) drop = drop || line.rfind("\r\n" + prefix, 0) == 0;
    if (!drop) kept += line;
    at = end;
  }
  return kept;
}

// A real paragraph of each encoding, checked and fixed: the run reads
// exactly the ASCII text with entities that a careful hand would write,
// and adds only the lines about what has no entity.
TEST(Encodings, RealParagraphsThroughCheckAndFix) {
  // entities is the ASCII text the file must read as. newLines and newErrors are what the decoded
  // run reports beyond a plain run over that text.
  struct Paragraph {
    const char* file;
    SourceEncoding encoding;
    std::string entities;
    std::vector<std::string> newLines;
    int64_t newErrors;
  };
  // Positions count characters of the entity text, not bytes of the file. In the first paragraph
  // 160 such characters come before the euro sign, 25 of them in the heading line with its CR LF,
  // so it is reported at 161.
  const Paragraph paragraphs[] = {
      {"utf8-paragraph.txt",
       SourceEncoding::kUtf8,
       "<h1>&Uuml;bersicht</h1>\r\n"
       "<para>Zur&uuml;ck zur Stra&szlig;e: &ldquor;Gr&ouml;&szlig;e&ldquo; und &lsquor;Ma&szlig;&lsquo; "
       "&ndash; das Caf&eacute; kostet 5&nbsp;&#x20AC;.</para>\r\n"
       "<para>No&euml;l et na&iuml;ve&hellip; un r&eacute;sum&eacute; de "
       "l&rsquo;&eacute;t&eacute;.</para>\r\n",
       {"*** U+20AC EURO SIGN has no ICADD entity, used 1 Times, first at line 2, position 161"},
       1},
      {"windows-1252-paragraph.txt",
       SourceEncoding::kWindows1252,
       "<h1>Caf&eacute; &ldquo;Quotes&rdquo;</h1>\r\n"
       "<para>Caf&eacute; &ldquo;Quotes&rdquo; &ndash; dash &hellip; na&iuml;ve fa&ccedil;ade, 10 &#x20AC; "
       "&mdash; &OElig;uvre, 3 &permil; &#x2039;x&#x203A;</para>\r\n",
       {"*** U+20AC EURO SIGN has no ICADD entity, used 1 Times, first at line 2, position 134",
        "*** U+2039 SINGLE LEFT-POINTING ANGLE QUOTATION MARK has no ICADD entity, used 1 Times, first at "
        "line 2, position 175",
        "*** U+203A SINGLE RIGHT-POINTING ANGLE QUOTATION MARK has no ICADD entity, used 1 Times, first at "
        "line 2, position 184"},
       3},
  };
  for (const Paragraph& p : paragraphs) {
    SCOPED_TRACE(p.file);
    std::string bytes = fixture(p.file);
    for (bool fix : {false, true}) {
      Outcome decoded = run(bytes, reading(p.encoding), fix);
      Outcome plain = run(p.entities, {}, fix);
      // In the round without fix both copies are empty; the comparison has its effect in the
      // second round.
      EXPECT_EQ(decoded.target, plain.target);
      for (const std::string& line : p.newLines)
        EXPECT_NE(decoded.report.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n"
                                                                                  << decoded.report;
      // The total differs by the new errors, so it is dropped from both reports. The U+ lines are
      // dropped from the decoded one alone, so such a line in the plain report would make the test
      // fail.
      EXPECT_EQ(without(decoded.report, {"*** U+", " **** TOTAL"}), without(plain.report, {" **** TOTAL"}));
      EXPECT_EQ(decoded.errors, plain.errors + p.newErrors);
    }
    // The repaired copy, checked again under the same encoding, still counts
    // the characters that need a decision, now as numeric references.
    std::string repaired = run(bytes, reading(p.encoding), true).target;
    Outcome again = run(repaired, reading(p.encoding), false);
    // The euro sign is the one character without an entity that both paragraphs contain, so a
    // single search serves for both.
    EXPECT_NE(again.report.find("*** Numeric character reference to U+20AC EURO SIGN used 1 Times"),
              std::string::npos);
    EXPECT_EQ(again.errors, run(bytes, reading(p.encoding), false).errors);
  }
}

// Read as UTF-8, a Windows-1252 file keeps every byte in the stream, and
// every ill-formed sequence is reported; the run says it does not look like
// UTF-8. Read without an encoding, a UTF-8 file is known to be one.
TEST(Encodings, WindowsFileReadAsUtf8KeepsEveryByte) {
  std::string bytes = fixture("windows-1252-paragraph.txt");
  Outcome asUtf8 = run(bytes, reading(SourceEncoding::kUtf8), true);
  EXPECT_EQ(asUtf8.target, bytes);
  int64_t high = 0;
  // The cast is needed because char may be signed, and \xE9 would then be negative and never above
  // 127.
  for (char c : bytes) high += static_cast<unsigned char>(c) > 127;
  // Equality with the number of high bytes means that each of them counts as a sequence of its
  // own.
  EXPECT_EQ(asUtf8.facts.illFormedUtf8, high);
  EXPECT_TRUE(asUtf8.facts.mostlyIllFormedUtf8());
  // The h1 tag and the letters Caf take positions 1 to 7, which puts E9 at 8. The offsets checked
  // below count from 0, so the same byte has offset 7.
  EXPECT_NE(asUtf8.report.find("*** Ill-formed UTF-8 sequence E9 found 2 Times, first at line 1, position 8"),
            std::string::npos)
      << asUtf8.report;

  MemoryInputSource source(bytes);
  FileReport report = runForTools(reading(SourceEncoding::kUtf8), source, nullptr);
  int64_t located = 0;
  for (const Finding& finding : report.findings) {
    if (finding.rule != Rule::kInvalidUtf8) continue;
    for (const Place& place : finding.occurrences) {
      ++located;
      // The assertion has to stop the test before the cast: a negative offset would become a huge
      // one, and substr() would throw.
      ASSERT_GE(place.sourceOffset, 0);
      EXPECT_EQ(finding.text,
                bytes.substr(static_cast<std::size_t>(place.sourceOffset), finding.text.size()));
    }
  }
  // The tools' report must hold a place for each ill-formed byte, not just the first place and a
  // count as the classic text does.
  EXPECT_EQ(located, high);

  std::string text = fixture("utf8-paragraph.txt");
  // These facts are gathered with no encoding set and with a classic table as well. Plain ASCII
  // does not qualify, since the fact asks for characters beyond ASCII.
  EXPECT_TRUE(run(text, {}, false).facts.validUtf8WithNonAscii());
  RunSettings pc;
  pc.encoding = SourceEncoding::kCp437;
  EXPECT_TRUE(run(text, pc, false).facts.validUtf8WithNonAscii());
  EXPECT_FALSE(run(bytes, {}, false).facts.validUtf8WithNonAscii());
  EXPECT_FALSE(run("plain ASCII\r\n", {}, false).facts.validUtf8WithNonAscii());
  EXPECT_FALSE(run(text, reading(SourceEncoding::kUtf8), false).facts.mostlyIllFormedUtf8());
}

// The odd last byte of a UTF-16 source stays in the repaired copy as it
// stands, as an ill-formed byte of the other encodings does, and is
// reported as before; so is the odd byte after a lone high surrogate.
TEST(Encodings, Utf16OddLastByteIsKept) {
  const std::string text = "<h1>T</h1>\r\n<para>Caf\xE9</para>\r\n";
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // The byte order mark comes first and leaves no trace in the copy. The characters of text are
    // all below 0x100, so widening one means adding a zero byte, before it for big-endian and
    // after it for little-endian.
    std::string wide = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) wide += big ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    const std::string repaired = "<h1>T</h1>\r\n<para>Caf&eacute;</para>\r\n";
    struct Case {
      std::string tail;     // after the text
      std::string written;  // what the copy has for it
      std::string line;     // the report's line for it
    };
    // The text becomes 12 + 26 = 38 characters once \xE9 is written as an eight-character entity,
    // so the odd byte is at 39. A lone surrogate puts its eight-character reference in between,
    // which moves the byte to 47. The literals are split before B because B is a hex digit and
    // would be read as part of the escape.
    const Case cases[] = {
        {"B", "B", "*** Ill-formed UTF-16 sequence 42 found 1 Times, first at line 3, position 39"},
        {"\xE9", "\xE9", "*** Ill-formed UTF-16 sequence E9 found 1 Times, first at line 3, position 39"},
        {big ? std::string("\xD8\x3D"
                           "B")
             : std::string("\x3D\xD8"
                           "B"),
         "&#xD83D;B", "*** Ill-formed UTF-16 sequence 42 found 1 Times, first at line 3, position 47"},
    };
    // Each tail is run with and without a fix, as the line about the odd byte must appear in both
    // reports.
    for (const Case& c : cases) {
      Outcome fixed = run(wide + c.tail, reading(SourceEncoding::kUtf16), true);
      EXPECT_EQ(fixed.target, repaired + c.written);
      EXPECT_NE(fixed.report.find("\r\n" + c.line + "\r\n"), std::string::npos) << fixed.report;
      Outcome checked = run(wide + c.tail, reading(SourceEncoding::kUtf16), false);
      EXPECT_NE(checked.report.find("\r\n" + c.line + "\r\n"), std::string::npos) << checked.report;
    }
  }
}

// Without an encoding, and with the classic tables, nothing of this shows.
TEST(Encodings, ClassicRunsAreUnchanged) {
  // The numeric reference and the three bytes of a UTF-8 byte order mark are added because a run
  // with a Unicode encoding could have something to say about them.
  std::string text = fixture("utf8-paragraph.txt") + "&#x20AC; \xEF\xBB\xBF";
  // The settings are filled by position, with the encoding fifth, so a change in the order of the
  // members of RunSettings must be followed here.
  for (RunSettings settings : {RunSettings{}, RunSettings{false, false, false, false, SourceEncoding::kMac},
                               RunSettings{false, false, false, false, SourceEncoding::kCp437}}) {
    Outcome outcome = run(text, settings, false);
    EXPECT_EQ(outcome.report.find("U+"), std::string::npos);
    EXPECT_EQ(outcome.report.find("UTF"), std::string::npos);
  }
}

}  // namespace
}  // namespace icaddlint
