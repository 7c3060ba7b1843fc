// The formats for tools over reports built by hand: the messages, the gnu
// lines exactly, and the JSON and SARIF documents against their schemas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "findings/file_report.h"
#include "platform/output_stream.h"
#include "render/messages.h"
#include "render/renderers.h"
#include "render/text.h"

namespace icaddlint {
namespace {

// These are this test's own copies of tag codes and must agree with the tag table behind the
// messages. The expected texts depend on it: code 0 must come out as <para>, 5 as <litem>, 1 as
// <it> and 2 as <b>.
constexpr TagCode kPara = 0;
constexpr TagCode kLitem = 5;
constexpr TagCode kList = 7;
constexpr TagCode kH1 = 8;
constexpr TagCode kItalic = 1;
constexpr TagCode kBold = 2;

// A place located in the source: classic position and line, then byte
// offset, line and column in the source.
Place at(int64_t position, int64_t line, int64_t offset, int64_t sourceLine, int64_t column) {
  Place place;
  place.position = position;
  place.line = line;
  place.sourceOffset = offset;
  place.sourceLine = sourceLine;
  place.sourceColumn = column;
  // One character, on a line without tabs or wide characters.
  place.sourceByteColumn = column;
  place.sourceDisplayColumn = column;
  // The end is exclusive, one past the character. Column 5 at offset 39 ends at column 6, offset
  // 40, which the JSON test sees as endColumn 6 and byteLength 1.
  place.sourceEndOffset = offset + 1;
  place.sourceEndLine = sourceLine;
  place.sourceEndColumn = column + 1;
  return place;
}

// A place the locator has not reached: the classic one only.
Place classicOnly(int64_t position, int64_t line) {
  // The source fields keep the defaults of Place, which the renderers must recognise as unset:
  // JSON writes null for them, gnu prints the classic line without a column, and SARIF gives a
  // region with a startLine alone.
  Place place;
  place.position = position;
  place.line = line;
  return place;
}

// Leaving the place out leaves a default Place. The findings built that way here are reported for
// the whole file, which gnu prints at 1:1 with "the whole file:" in front of the message.
Finding finding(Rule rule, Place place = {}) {
  Finding made{};
  made.rule = rule;
  made.place = place;
  return made;
}

// What the second tag stands for depends on the rule. For kTagOutsideContainer it is the container
// that is needed, for kMemberNotEnded the list whose end tag comes too early, and for
// kTagsInterlaced the tag whose end comes while the first is still open.
Finding tagFinding(Rule rule, Place place, TagCode tag, TagCode other = kNoTag) {
  Finding made = finding(rule, place);
  made.tag = tag;
  made.other = other;
  return made;
}

// Has statistics and a census but no findings, so it adds no line to the gnu output and no result
// to SARIF. It also serves as the body for the files that differ in nothing but their names.
FileReport cleanFile() {
  FileReport file;
  file.name = "clean.txt";
  file.statistics.characters = 120;
  file.statistics.lines = 4;
  file.statistics.longestLine = 95;
  file.statistics.enclosedCharacters = 100;
  // The index is the length of the run of returns and the value is how often it occurs.
  file.statistics.returnRuns[1] = 3;
  // Each census entry holds the tag, its count and whether it is legal. The JSON writes them as
  // "tag", "count" and "legal".
  file.census = {{"<para>", 2, true}, {"</para>", 2, true}, {"<h1>", 1, true}, {"</h1>", 1, true}};
  return file;
}

// One finding for each of four tag pattern rules, then two findings without a place. The gnu, JSON
// and SARIF tests expect them in this order and with these places, so a change here has to be
// carried into the expected texts there.
FileReport structureFaults() {
  FileReport file;
  file.name = "book.txt";
  file.settings.softReturns = true;
  Finding twice = tagFinding(Rule::kTagStartedTwice, at(40, 3, 39, 3, 5), kPara);
  twice.related = at(7, 1, 6, 1, 7);
  file.findings.push_back(twice);
  file.findings.push_back(tagFinding(Rule::kTagOutsideContainer, at(62, 4, 61, 4, 8), kLitem, kList));
  // Adding kEndTagOffset to a start tag's code gives the code of its end tag, so this finding is
  // about </h1>.
  file.findings.push_back(tagFinding(Rule::kTagNotStarted, at(80, 5, 79, 5, 7), kH1 + kEndTagOffset));
  file.findings.push_back(tagFinding(Rule::kTagNeverFinished, at(90, 6, 89, 6, 1), kList));
  file.findings.push_back(finding(Rule::kNoHeadingTags));
  Finding advice = finding(Rule::kFixAdvice);
  // The message takes its number from this count: "5 tag pattern errors in this file can be
  // repaired". Nothing here derives it from the findings above, so it has to be kept in step by
  // hand.
  advice.count = 5;
  file.findings.push_back(advice);
  file.errors = 5;
  file.notes = 1;
  file.census = {{"<para>", 2, true}, {"</h1>", 1, true}, {"<litem>", 1, true}, {"<list>", 1, true}};
  return file;
}

// Covers the findings that carry counts: with a shortened list of occurrences, with a full list,
// with a list of one, with no list, and without any place.
FileReport characterFaults() {
  FileReport file;
  file.name = "chars.txt";
  file.settings.encoding = SourceEncoding::kCp437;
  file.settings.globalReplace = true;
  Finding high = finding(Rule::kHighBitCharacter, at(12, 2, 11, 2, 3));
  high.character = 195;
  high.count = 33;
  high.occurrences = {at(12, 2, 11, 2, 3), at(30, 4, 29, 3, 9)};
  high.occurrencesNotListed = 31;
  file.findings.push_back(high);
  Finding unknown = finding(Rule::kUnknownTag, at(50, 5, 49, 4, 1));
  // Codes from kUnknownTagBase upwards belong to tags outside the table, so the name shown has to
  // come from the finding's text.
  unknown.tag = kUnknownTagBase;
  unknown.text = "<foo>";
  unknown.count = 3;
  unknown.occurrences = {at(50, 5, 49, 4, 1), at(70, 6, 69, 5, 2), at(75, 6, 74, 5, 7)};
  file.findings.push_back(unknown);
  Finding stray = finding(Rule::kStrayGreaterThan, at(100, 8, 99, 7, 4));
  stray.count = 1;
  // The list holds the finding's own place as well. The renderers write one line or result per
  // listed occurrence, so this finding still appears once.
  stray.occurrences = {stray.place};
  file.findings.push_back(stray);
  Finding residue = finding(Rule::kMarkupResidue, at(110, 9, 109, 8, 2));
  residue.character = '`';
  // The count is 2 but no occurrences are listed. The finding is then written once, at its own
  // place, and no note about unlisted occurrences follows.
  residue.count = 2;
  file.findings.push_back(residue);
  Finding untagged = finding(Rule::kUntaggedText);
  // The count is the characters outside legal tags and extra the characters inside. Together they
  // make the 1500 characters set below, and 300 of 1500 is 20 percent, which fits the message's
  // "over 10 percent".
  untagged.count = 300;
  untagged.extra = 1200;
  file.findings.push_back(untagged);
  // Counts whole findings of a rule that were left out, unlike occurrencesNotListed, which counts
  // places within one finding. Gnu turns it into "5 more findings of this rule not listed".
  file.notListed[static_cast<std::size_t>(Rule::kUnknownTag)] = 5;
  file.statistics.characters = 1500;
  file.statistics.strayGreaterThan = 1;
  file.census = {{"<foo>", 3, false}, {"<para>", 1, true}};
  file.errors = 4;
  file.warnings = 1;
  return file;
}

// A name that needs escaping in a URI and a byte that is not UTF-8 in the
// name and in a tag text, next to a well-formed UTF-8 letter.
FileReport oddBytes() {
  FileReport file;
  // The literal is split after \xFC because a hex escape takes every hex digit that follows, and
  // the "c" of "ch" is one.
  file.name =
      "my dir/b\xFC"
      "ch #1:100%.txt";
  Finding unknown = finding(Rule::kUnknownTag, at(5, 1, 4, 1, 5));
  unknown.tag = kUnknownTagBase;
  // Puts a lone Latin-1 byte, a well-formed two-byte sequence, a line end and quotes into one tag,
  // so that each output has to convert, keep and escape within the same text.
  unknown.text = "<caf\xE9 na\xC3\xAFve\n\"x\">";
  unknown.count = 1;
  unknown.occurrences = {unknown.place};
  file.findings.push_back(unknown);
  // This place has no source fields, so the finding also tests how each format writes a place that
  // is only partly known.
  Finding unterminated = finding(Rule::kUnterminatedTag, classicOnly(40, 3));
  unterminated.text = "<a\tb\x01";
  file.findings.push_back(unterminated);
  file.census = {{"<caf\xE9 na\xC3\xAFve\n\"x\">", 1, false}};
  file.errors = 1;
  file.warnings = 1;
  return file;
}

// The failure text stands in place of findings. SARIF then writes no result for the file, but
// reports the text as a message and sets executionSuccessful to false.
FileReport failedFile() {
  FileReport file;
  file.name = "missing.txt";
  file.failure = "missing.txt: cannot open the file: No such file or directory";
  return file;
}

// The version is fixed so that the JSON test can compare the "tool" object literally. The files
// come by value and are moved, which lets a test pass a braced list or a vector of its own.
ReportDocument documentOf(std::vector<FileReport> files) {
  ReportDocument document;
  document.toolVersion = "0.1.0";
  document.files = std::move(files);
  return document;
}

// The renderer is a template parameter, so renderGnu, renderJson and renderSarif can be passed by
// name. Each call gets a stream of its own, so nothing carries over from one rendering to the
// next.
template <typename Render>
std::string rendered(const ReportDocument& document, Render render) {
  StringOutputStream out(false);
  render(document, out);
  return out.contents();
}

// ICADDLINT_SOURCE_DIR must be set in the environment of the test run. The schemas, the validation
// script and the manual page are found below the directory it names.
std::string sourceDir() { return std::getenv("ICADDLINT_SOURCE_DIR"); }

// Runs Debian's python3 with jsonschema over a document.
testing::ToolResult validate(const std::string& schema, const std::string& document) {
  // The sandbox must live until the program has ended, because the document is read from it. The
  // result is returned by value: callers take status 0 as valid and 1 as refused, and the SARIF
  // tests also compare what the script prints.
  testing::Sandbox sandbox;
  sandbox.write("document.json", document);
  return sandbox.runProgram("/usr/bin/python3", {"python3", sourceDir() + "/tests/render/validate.py", schema,
                                                 sandbox.path("document.json")});
}

std::string reportSchema() { return sourceDir() + "/schemas/icaddlint-report.schema.json"; }
// The schema is a copy in the test data, so the validation names a local file.
std::string sarifSchema() { return sourceDir() + "/tests/render/data/sarif-schema-2.1.0.json"; }

// Walks the text one sequence at a time. A length of 0 means that no well-formed sequence starts
// there. Line ends count as controls, so a text that passes is also a single line. Two-byte
// controls such as U+009B are not looked for.
bool isValidUtf8WithoutControls(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t length = utf8SequenceLength(rest);
    if (length == 0) return false;
    if (length == 1 && (static_cast<unsigned char>(rest[0]) < 0x20 || rest[0] == 0x7F)) return false;
    rest.remove_prefix(length);
  }
  return true;
}

TEST(FindingMessage, NamesTheTagsCharactersAndCountsOfTheFinding) {
  Finding twice = tagFinding(Rule::kTagStartedTwice, at(40, 3, 39, 3, 5), kPara);
  twice.related = at(7, 1, 6, 7, 1);
  Finding twiceUnlocated = twice;
  twiceUnlocated.related = classicOnly(7, 2);
  Finding high = finding(Rule::kHighBitCharacter, at(1, 1, 0, 1, 1));
  high.character = 195;
  high.count = 33;
  Finding control = finding(Rule::kControlCharacter, at(1, 1, 0, 1, 1));
  control.character = 1;
  control.count = 1;
  Finding unknown = finding(Rule::kUnknownTag, at(1, 1, 0, 1, 1));
  // The code is not the first unknown one, yet the message still shows <foo>, because the name
  // comes from the text.
  unknown.tag = kUnknownTagBase + 2;
  unknown.text = "<foo>";
  unknown.count = 3;
  Finding oddUnknown = unknown;
  // The byte E9 must come out as the UTF-8 letter C3 A9, and the line end as a backslash and an
  // "n", which keeps the message on one line.
  oddUnknown.text = "<caf\xE9\n>";
  oddUnknown.count = 1;
  Finding runs = finding(Rule::kBlankLines);
  // The message names the limit, not this value: 10 here gives "more than 9 returns in a row".
  runs.extra = 10;
  runs.count = 2;

  struct Case {
    Finding finding;
    std::string message;
  } cases[] = {
      {twice,
       "<para> is started again while the one before is still open (started at line 7, column 1): end it "
       "first with </para>"},
      {twiceUnlocated,
       "<para> is started again while the one before is still open (started at line 2): end it first with "
       "</para>"},
      {tagFinding(Rule::kTagOutsideContainer, at(9, 1, 8, 1, 9), kLitem, kList),
       "<litem> must be inside <list>: start <list> before it"},
      {tagFinding(Rule::kTagInsideTag, at(9, 1, 8, 1, 9), kList, kPara),
       "<list> cannot start inside <para>: end the paragraph first"},
      // The classic report names an end tag by its start tag; either code is shown as the end tag.
      {tagFinding(Rule::kTagNotStarted, at(9, 1, 8, 1, 9), kPara),
       "</para> ends a tag that is not open: remove it, or add its start tag"},
      {tagFinding(Rule::kTagNotStarted, at(9, 1, 8, 1, 9), kPara + kEndTagOffset),
       "</para> ends a tag that is not open: remove it, or add its start tag"},
      {tagFinding(Rule::kMemberNotEnded, at(9, 1, 8, 1, 9), kLitem, kList),
       "<litem> must be ended before </list>: add </litem> in front of it"},
      {tagFinding(Rule::kTagsInterlaced, at(9, 1, 8, 1, 9), kBold, kItalic),
       "<b> and <it> overlap: </it> comes while <b> is still open; end <b> first"},
      {high,
       "character 195 (0xC3) used 33 times: write it as its entity, or name the file's encoding with "
       "--encoding"},
      {control, "control character 1 (Ctrl-A) used 1 time: remove it"},
      {unknown, "unknown tag <foo> (3 times): replace it by an ICADD/Texas tag, or remove it"},
      {oddUnknown, "unknown tag <caf\xC3\xA9\\n> (1 time): replace it by an ICADD/Texas tag, or remove it"},
      {runs, "the whole file: more than 9 returns in a row (2 times)"},
  };
  // The rule id is added to a failure because the cases have no names of their own.
  for (const Case& c : cases) {
    EXPECT_EQ(findingMessage(c.finding), c.message) << ruleInfo(c.finding.rule).id;
  }
}

TEST(FindingMessage, ACauseOfSeveralFindingsSaysSoInOneLine) {
  // A repair finding carries the code of the inserted end tag itself, so the message shows
  // </litem>.
  Finding inserted = tagFinding(Rule::kRepairEndTagInserted, at(9, 1, 8, 1, 9), kLitem + kEndTagOffset);
  struct Case {
    Finding finding;
    // How many findings share the cause. The plural wording depends on the tag: <litem> gives
    // "items", <list> "lists" and <h1> "headings", while <b> is written as "<b> tags". A count of
    // 1 gives the same text as findingMessage.
    int64_t count;
    std::string message;
  } cases[] = {
      {tagFinding(Rule::kTagStartedTwice, at(9, 1, 8, 1, 9), kLitem), 445,
       "<litem> is never ended: 445 items are started while the one before is still open"},
      {tagFinding(Rule::kTagStartedTwice, at(9, 1, 8, 1, 9), kBold), 2,
       "<b> is never ended: 2 <b> tags are started while the one before is still open"},
      {tagFinding(Rule::kTagOutsideContainer, at(9, 1, 8, 1, 9), kLitem, kList), 3,
       "3 items stand outside <list>: start <list> before them"},
      {tagFinding(Rule::kTagInsideTag, at(9, 1, 8, 1, 9), kList, kPara), 2,
       "2 lists start inside <para>: end the paragraph before each"},
      {tagFinding(Rule::kTagNeverFinished, at(9, 1, 8, 1, 9), kH1), 4,
       "4 headings are started but never ended"},
      {inserted, 2, "inserted </litem>, 2 times"},
      // One finding is a cause of its own: its own message.
      {tagFinding(Rule::kMemberNotEnded, at(9, 1, 8, 1, 9), kLitem, kList), 1,
       "<litem> must be ended before </list>: add </litem> in front of it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(causeMessage(c.finding, c.count), c.message) << ruleInfo(c.finding.rule).id;
}

TEST(FindingMessage, EveryRuleHasAOneLineUtf8Message) {
  // Casting each number to a Rule needs the rules to be numbered from 0 to kRuleCount - 1 without
  // gaps. A rule added to the table is covered here without a change to the test.
  for (int rule = 0; rule < kRuleCount; ++rule) {
    Finding made = finding(static_cast<Rule>(rule), at(3, 1, 2, 1, 3));
    // Every field that a message may use is filled, since the loop does not know which ones a rule
    // needs. The text has a byte that is not UTF-8 and a CR LF, so a message that copies it
    // unconverted fails the check below.
    made.tag = kPara;
    made.other = kList;
    made.character = 0xE9;
    made.text = "<x\xE9\r\n>";
    made.count = 2;
    made.extra = 3;
    std::string message = findingMessage(made);
    EXPECT_FALSE(message.empty()) << ruleInfo(made.rule).id;
    // A message equal to the table's description is taken as a sign that the rule has no wording
    // of its own.
    EXPECT_NE(message, ruleInfo(made.rule).description)
        << ruleInfo(made.rule).id << " has no message of its own";
    EXPECT_TRUE(isValidUtf8WithoutControls(message)) << message;
  }
}

TEST(Utf8Rule, KeepsWellFormedSequencesAndReadsOtherBytesAsLatin1) {
  struct Case {
    std::string bytes;
    std::string utf8;
    std::string json;
  } cases[] = {
      {"plain", "plain", "\"plain\""},
      {"na\xC3\xAFve", "na\xC3\xAFve", "\"na\xC3\xAFve\""},
      {"caf\xE9", "caf\xC3\xA9", "\"caf\\u00e9\""},
      {"\xC3", "\xC3\x83", "\"\\u00c3\""},                                        // a lead byte cut short
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\"\\u00c0\\u00af\""},                     // an overlong "/"
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {std::string("q\"b\\\n\t\x01\x7F", 8), std::string("q\"b\\\n\t\x01\x7F", 8),
       "\"q\\\"b\\\\\\n\\t\\u0001\\u007f\""},
  };
  for (const Case& c : cases) {
    // Control characters, quotes and backslashes pass through toUtf8 unchanged, as the last case
    // shows. Escaping them is left to the JSON step.
    EXPECT_EQ(toUtf8(c.bytes), c.utf8);
    std::string json;
    // Appends to the string it is given and writes the surrounding quotes as well, so it starts
    // from an empty one here.
    appendJsonString(json, c.bytes);
    EXPECT_EQ(json, c.json);
  }
}

TEST(PrintableName, EscapesControlCharactersAndTheBackslashAndKeepsTheRest) {
  // Controls are written as a backslash and three octal digits, so ESC (0x1B) becomes \033. The
  // length 14 is given because the name contains a NUL, which would otherwise end the string. A
  // lone 9B is escaped as a control, while the lone bytes FC and FF stay as they are, so the
  // result need not be UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"my book #1.txt", "my book #1.txt"},
      {std::string("a\0b\tc\nd\re\x1B[2J\x7F", 14), "a\\000b\\011c\\012d\\015e\\033[2J\\177"},
      {"dir\\a\\012.txt", "dir\\\\a\\\\012.txt"},  // a backslash never reads as an escape
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x9B"
       "2J \xC2\xA0",
       "\\302\\233"
       "2J \xC2\xA0"},  // U+009B is a control, U+00A0 is not
      {"b\xFC"
       "ch \x9B \xFF",
       "b\xFC"
       "ch \\233 \xFF"},  // bytes that are not UTF-8
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(printableName(name), shown) << name;
}

TEST(FileUri, PercentEncodesAllButUnreservedCharactersAndSlashes) {
  EXPECT_EQ(fileUri("book.txt"), "book.txt");
  EXPECT_EQ(fileUri("docs/my book #1.txt"), "docs/my%20book%20%231.txt");
  // The colon becomes %3A, since a relative reference that begins with "c:" would otherwise parse
  // as a URI with the scheme "c".
  EXPECT_EQ(fileUri("c:odd%.txt"), "c%3Aodd%25.txt");  // never read as a scheme
  // Bytes are encoded one by one whether or not they form UTF-8, so FC becomes %FC and the
  // original name can be recovered from the URI.
  EXPECT_EQ(fileUri("b\xFC"
                    "ch"),
            "b%FCch");
  // An absolute path gets the file scheme with an empty host, hence three slashes. Relative paths
  // stay relative references.
  EXPECT_EQ(fileUri("/srv/a b.txt"), "file:///srv/a%20b.txt");
}

TEST(Gnu, OneLinePerFindingAndOccurrenceWithNotesOnWhatWasNotListed) {
  // The clean file comes first and must leave no trace in the output. The comparison is exact, so
  // it also fixes the order: files as given, findings as stored, and each "not listed" note after
  // the last line it belongs to, at that line's place.
  std::string out = rendered(documentOf({cleanFile(), structureFaults(), characterFaults()}), renderGnu);
  EXPECT_EQ(
      out,
      "book.txt:3:5: error: <para> is started again while the one before is still open (started at line 1,"
      " column 7): end it first with </para> [tag-started-twice]\n"
      "book.txt:4:8: error: <litem> must be inside <list>: start <list> before it [tag-outside-container]\n"
      "book.txt:5:7: error: </h1> ends a tag that is not open: remove it, or add its start tag"
      " [tag-not-started]\n"
      "book.txt:6:1: error: <list> is started here but never ended: add </list> where its text ends"
      " [tag-never-finished]\n"
      "book.txt:1:1: warning: the whole file: the file has no heading tags (<h1> to <h6>) [no-heading-tags]\n"
      "book.txt:1:1: note: the whole file: 5 tag pattern errors in this file can be repaired by a fix run: "
      "/f (--fix)"
      " [fix-advice]\n"
      "chars.txt:2:3: error: character 195 (0xC3) used 33 times: write it as its entity, or name the"
      " file's encoding with --encoding [high-bit-character]\n"
      "chars.txt:3:9: error: character 195 (0xC3) used 33 times: write it as its entity, or name the"
      " file's encoding with --encoding [high-bit-character]\n"
      "chars.txt:3:9: note: 31 more occurrences not listed [high-bit-character]\n"
      "chars.txt:4:1: error: unknown tag <foo> (3 times): replace it by an ICADD/Texas tag, or remove it"
      " [unknown-tag]\n"
      "chars.txt:5:2: error: unknown tag <foo> (3 times): replace it by an ICADD/Texas tag, or remove it"
      " [unknown-tag]\n"
      "chars.txt:5:7: error: unknown tag <foo> (3 times): replace it by an ICADD/Texas tag, or remove it"
      " [unknown-tag]\n"
      "chars.txt:5:7: note: 5 more findings of this rule not listed [unknown-tag]\n"
      "chars.txt:7:4: error: \">\" stands in the text instead of &gt; (1 time) [stray-greater-than]\n"
      "chars.txt:8:2: warning: grave accent (`) used 2 times; it may be left from other markup;"
      " perhaps it should be an apostrophe (') or a quote (\") [markup-residue]\n"
      "chars.txt:1:1: warning: the whole file: over 10 percent of the text is not enclosed in legal tags"
      " (300 characters outside, 1200 inside); tag it, or fix the file with /p (--paragraphs)"
      " once everything else is tagged [untagged-text]\n");
}

TEST(Gnu, PlacesTheLocatorMissedAndCountsWithoutListedFindings) {
  FileReport file;
  // A line end within the name would break the one line per finding, so it is shown as \012.
  file.name = "dir/a\nb.txt";
  file.findings.push_back(tagFinding(Rule::kTagNotStarted, classicOnly(30, 4), kPara));
  // No finding of this rule is listed, so the note has no last place to stand at and goes to 1:1.
  file.notListed[static_cast<std::size_t>(Rule::kStrayAmpersand)] = 2;
  EXPECT_EQ(rendered(documentOf({file}), renderGnu),
            "dir/a\\012b.txt:4: error: </para> ends a tag that is not open: remove it, or add its start tag"
            " [tag-not-started]\n"
            "dir/a\\012b.txt:1:1: note: 2 more findings of this rule not listed [stray-ampersand]\n");
}

TEST(Gnu, WritesNonUtf8BytesOfTagTextsAsUtf8AndKeepsTheFileName) {
  // Name and text follow different rules in the same line. The byte FC of the name is written raw,
  // while E9 in the tag becomes UTF-8. Controls in a tag text appear as \n, \t or \x01, not in the
  // octal form used for names.
  std::string out = rendered(documentOf({oddBytes()}), renderGnu);
  EXPECT_EQ(out,
            "my dir/b\xFC"
            "ch #1:100%.txt:1:5: error: unknown tag <caf\xC3\xA9 na\xC3\xAFve\\n\"x\"> (1 time):"
            " replace it by an ICADD/Texas tag, or remove it [unknown-tag]\n"
            "my dir/b\xFC"
            "ch #1:100%.txt:3: error: \"<\" not closed by \">\" within 65 characters:"
            " \"<a\\tb\\x01\" [unterminated-tag]\n");
}

TEST(Json, ValidatesAgainstItsSchemaForEachKindOfFile) {
  // Names the case in a failure, where the validator's error text alone would not tell which files
  // were rendered.
  struct Case {
    const char* what;
    std::vector<FileReport> files;
  } cases[] = {
      {"no files", {}},
      {"a clean file", {cleanFile()}},
      {"structure faults", {structureFaults()}},
      {"character faults and unknown tags", {characterFaults()}},
      {"odd bytes", {oddBytes()}},
      {"a file that failed", {failedFile()}},
      {"all together", {cleanFile(), structureFaults(), characterFaults(), oddBytes(), failedFile()}},
  };
  for (const Case& c : cases) {
    // Each case is rendered and validated as a document of its own, so a fault in one kind of file
    // is not hidden behind another. The empty list checks that a report without files is valid
    // too.
    testing::ToolResult result = validate(reportSchema(), rendered(documentOf(c.files), renderJson));
    EXPECT_EQ(result.status, 0) << c.what << ":\n" << result.err;
  }
}

// A JSON text without the blanks and line ends between its tokens.
std::string compact(const std::string& json) {
  // Lets the expected fragments ignore how the renderer lays out its output. Blanks inside strings
  // have to stay, so the loop tracks whether it is within one. The input must be well-formed JSON.
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\') {
        // The character after a backslash is copied without being looked at. Otherwise the \" in
        // "a\"b" would end the string early, and blanks after it would be dropped.
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c != ' ' && c != '\n') {
      out += c;
      // A quote seen outside a string opens one. The closing quote is handled in the branch above,
      // so it never gets here.
      inString = c == '"';
    }
  }
  return out;
}

TEST(Json, CarriesPlacesTagsAndBytesAsDocumented) {
  std::string out = rendered(documentOf({structureFaults(), characterFaults(), oddBytes()}), renderJson);
  // The output must use bare line feeds and end with one.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  ASSERT_EQ(out.back(), '\n');
  std::string json = compact(out);
  const char* expected[] = {
      "{\"formatVersion\":2,\"tool\":{\"name\":\"icaddlint\",\"version\":\"0.1.0\"},\"files\":[",
      // The place in the source, the classic one beside it; the related place.
      "\"wholeFile\":false,\"line\":3,\"column\":5,\"byteOffset\":39,\"endLine\":3,\"endColumn\":6,"
      "\"byteLength\":1,\"displayColumn\":5,\"byteColumn\":5,\"position\":40,\"classicLine\":3,"
      "\"related\":{\"line\":1,\"column\":7,\"byteOffset\":6,\"endLine\":1,\"endColumn\":8,\"byteLength\":1,"
      "\"displayColumn\":7,\"byteColumn\":7,\"position\":7,\"classicLine\":1},\"tag\":\"<para>\"",
      "\"tag\":\"<litem>\",\"otherTag\":\"<list>\"",
      "\"tag\":\"</h1>\"",
      // A warning of the modern form that the classic report counts.
      "\"ruleId\":\"no-heading-tags\",\"severity\":\"warning\",\"classicError\":true,\"message\":\"the whole "
      "file: the file has no heading tags (<h1> to "
      "<h6>)\",\"wholeFile\":true,\"count\":0,",
      "\"character\":195,\"count\":33,\"extra\":0,\"occurrences\":[{\"line\":2,\"column\":3,\"byteOffset\":"
      "11,\"endLine\":2,\"endColumn\":4,\"byteLength\":1,\"displayColumn\":3,\"byteColumn\":3,"
      "\"position\":12,\"classicLine\":2},{\"line\":3,\"column\":9,\"byteOffset\":29,\"endLine\":3,"
      "\"endColumn\":10,\"byteLength\":1,\"displayColumn\":9,\"byteColumn\":9,\"position\":30,"
      "\"classicLine\":4}],\"occurrencesNotListed\":31",
      "\"notListed\":{\"unknown-tag\":5}",
      "\"options\":{\"globalReplace\":true,\"softReturns\":false,\"keepAttributes\":false,\"paragraphs\":"
      "false,"
      "\"encoding\":\"cp437\",\"encodingDetected\":false}",
      "\"census\":[{\"tag\":\"<foo>\",\"count\":3,\"legal\":false},{\"tag\":\"<para>\",\"count\":1,\"legal\":"
      "true}]",
      // Bytes that are not UTF-8 as Latin-1, the well-formed sequence as it is.
      "\"name\":\"my dir/b\\u00fcch #1:100%.txt\"",
      "\"tag\":\"<caf\\u00e9 na\xC3\xAFve\\n\\\"x\\\">\"",
      // A place the locator has not reached.
      "\"line\":null,\"column\":null,\"byteOffset\":null,\"endLine\":null,\"endColumn\":null,\"byteLength\":"
      "null,\"displayColumn\":null,\"byteColumn\":null,\"position\":40,\"classicLine\":3",
      "\"totals\":{\"errors\":4,\"warnings\":1,\"notes\":0,\"classicErrors\":",
  };
  // The fragments are searched for independently, so their order in the list does not matter and a
  // missing one does not stop the others from being checked. The whole document is printed with a
  // failure.
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin\n" << json;
}

// Unlike isValidUtf8WithoutControls, this accepts control characters, because it is used on whole
// documents, which contain line ends. The length is set in the loop body before the step adds it
// to i, and the function returns at a length of 0, so the loop always advances.
bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0, length; i < bytes.size(); i += length)
    if ((length = utf8SequenceLength(bytes.substr(i))) == 0) return false;
  return true;
}

// Files whose names are not UTF-8 and the UTF-8 names they read as.
std::vector<FileReport> filesNamedAlike() {
  // The first two names both read as "a", U+00FF, ".txt", though their bytes differ. The others
  // vary in length to cover each base64 ending: one byte gives "gA==", three give "YWKA" and five
  // give "YWJjZP8=".
  std::vector<FileReport> files;
  for (const char* name :
       {"a\xFF.txt", "a\xC3\xBF.txt", "\x80", "ab\x80", "abcd\xFF", "dir/\xED\xA0\x80.txt"}) {
    // All files share the clean body, so the name is the only thing that can tell two of them
    // apart.
    files.push_back(cleanFile());
    files.back().name = name;
  }
  return files;
}

// A name that is not UTF-8 reads in "name" as a UTF-8 one may: its bytes
// come beside it in base64, so that the two files are told apart.
TEST(Json, ANameThatIsNotUtf8CarriesItsBytes) {
  std::string out = rendered(documentOf(filesNamedAlike()), renderJson);
  EXPECT_TRUE(isValidUtf8(out));
  testing::ToolResult result = validate(reportSchema(), out);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string json = compact(out);
  const char* expected[] = {
      "\"name\":\"a\\u00ff.txt\",\"nameBytes\":\"Yf8udHh0\",\"fixRun\"",
      "\"name\":\"a\xC3\xBF.txt\",\"fixRun\"",  // UTF-8: the name alone
      "\"name\":\"\\u0080\",\"nameBytes\":\"gA==\",",
      "\"name\":\"ab\\u0080\",\"nameBytes\":\"YWKA\",",
      "\"name\":\"abcd\\u00ff\",\"nameBytes\":\"YWJjZP8=\",",
      "\"nameBytes\":\"ZGlyL+2ggC50eHQ=\",",  // an encoded surrogate is no UTF-8
  };
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin\n" << json;
  // Five of the six names are not UTF-8. Counting the members catches a "nameBytes" on the sixth,
  // which the fragments alone could miss elsewhere.
  std::size_t withBytes = 0;
  for (std::size_t at = json.find("\"nameBytes\""); at != std::string::npos;
       at = json.find("\"nameBytes\"", at + 1))
    ++withBytes;
  EXPECT_EQ(withBytes, 5u);
}

// SARIF names a file by its URI, whose percent-encoded bytes tell such
// names apart, and writes UTF-8 whatever the bytes of names and texts.
TEST(Sarif, NamesThatAreNotUtf8AreUriBytesInValidUtf8) {
  std::vector<FileReport> files = filesNamedAlike();
  files.push_back(oddBytes());
  FileReport failed = failedFile();
  // The bad byte is put in both the name and the failure text, since the two reach the output by
  // different ways: one as a URI, the other as a message.
  failed.name = "gone\xFF.txt";
  failed.failure = "cannot open the file gone\xFF.txt";
  files.push_back(failed);
  std::string sarif = rendered(documentOf(files), renderSarif);
  EXPECT_TRUE(isValidUtf8(sarif));
  testing::ToolResult result = validate(sarifSchema(), sarif);
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* uri :
       {"\"uri\": \"a%FF.txt\"", "\"uri\": \"a%C3%BF.txt\"", "\"uri\": \"dir/%ED%A0%80.txt\""})
    EXPECT_NE(sarif.find(uri), std::string::npos) << uri;
}

TEST(Json, TheSchemaRefusesWhatTheFormatNeverWrites) {
  std::string good = rendered(documentOf({structureFaults()}), renderJson);
  // Each call works on a fresh copy of the valid document and changes the first match only, so
  // every case has a single fault. The patterns contain the renderer's own spacing, as the
  // document is not compacted. If a pattern is no longer found, the check reports it instead of
  // letting the case test an unchanged document.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string bad = good;
    std::size_t at = bad.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bad.replace(at, from.size(), to);
    return bad;
  };
  struct Case {
    const char* what;
    std::string document;
  } cases[] = {
      {"a member of its own", replaced("\"fixRun\": false", "\"fixRun\": false, \"colour\": 1")},
      {"a rule id that is not in the table", replaced("\"tag-not-started\"", "\"tag-not-begun\"")},
      {"a whole-file finding with a place",
       replaced("\"wholeFile\": true,", "\"wholeFile\": true, \"line\": 1, \"column\": 1,")},
      {"a placed finding without its line", replaced("\"line\": 3,", "")},
      {"bytes that are not UTF-8", replaced("book.txt", "book\xE9.txt")},
  };
  // Status 1 is asked for exactly, so a validator that ends with some other failure code does not
  // pass as a refusal.
  for (const Case& c : cases) EXPECT_EQ(validate(reportSchema(), c.document).status, 1) << c.what;
}

TEST(Json, TheSchemaKnowsEveryRuleIdAndNoOther) {
  testing::Sandbox sandbox;
  testing::ToolResult result = sandbox.runProgram(
      "/usr/bin/python3",
      {"python3", sourceDir() + "/tests/render/validate.py", "--rule-ids", reportSchema()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Built in the order of the rule table and compared as a whole, so the schema must list the ids
  // in that order, without extra or repeated ones.
  std::string table;
  for (int rule = 0; rule < kRuleCount; ++rule)
    table += std::string(ruleInfo(static_cast<Rule>(rule)).id) + "\n";
  EXPECT_EQ(result.out, table);
}

TEST(Sarif, ValidatesAgainstTheOfficialSchemaWithOneResultPerOccurrence) {
  ReportDocument document =
      documentOf({cleanFile(), structureFaults(), characterFaults(), oddBytes(), failedFile()});
  std::string sarif = rendered(document, renderSarif);
  testing::ToolResult result = validate(sarifSchema(), sarif);
  ASSERT_EQ(result.status, 0) << result.err << sarif;
  // Whole-file findings have no region; the locator's misses keep the classic line.
  EXPECT_EQ(result.out,
            "tag-started-twice error book.txt 3:5@39\n"
            "tag-outside-container error book.txt 4:8@61\n"
            "tag-not-started error book.txt 5:7@79\n"
            "tag-never-finished error book.txt 6:1@89\n"
            "no-heading-tags warning book.txt 1:?@?\n"
            "fix-advice note book.txt 1:?@?\n"
            "high-bit-character error chars.txt 2:3@11\n"
            "high-bit-character error chars.txt 3:9@29\n"
            "unknown-tag error chars.txt 4:1@49\n"
            "unknown-tag error chars.txt 5:2@69\n"
            "unknown-tag error chars.txt 5:7@74\n"
            "stray-greater-than error chars.txt 7:4@99\n"
            "markup-residue warning chars.txt 8:2@109\n"
            "untagged-text warning chars.txt 1:?@?\n"
            "unknown-tag error my%20dir/b%FCch%20%231%3A100%25.txt 1:5@4\n"
            "unterminated-tag error my%20dir/b%FCch%20%231%3A100%25.txt 3:?@?\n");
  // These parts do not show in the script's summary, so they are looked for in the log itself,
  // with the renderer's spacing. The index 26 is the position of unknown-tag among the rules, so a
  // rule added before it changes this text.
  const char* expected[] = {
      "\"columnKind\": \"unicodeCodePoints\"",
      "\"executionSuccessful\": false",
      "\"message\": {\"text\": \"missing.txt: cannot open the file: No such file or directory\"}",
      "\"message\": {\"text\": \"31 more occurrences not listed\"}",
      "\"associatedRule\": {\"id\": \"unknown-tag\", \"index\": 26}",
      "\"message\": {\"text\": \"<para> first started here\"}",
      // Each rule's explanation, in plain text and in Markdown.
      "\"fullDescription\": {\"text\": \"A paired tag is started and never ended: the file ends",
      "\"text\": \"tag-never-finished (error): A paired tag is still open at the end of the file.\\n\\nWhat "
      "it means:",
      "\"markdown\": \"**What it means.** A paired tag is started and never ended",
      // The one character a place names, in text and in bytes.
      "\"region\": {\"startLine\": 3, \"startColumn\": 5, \"endColumn\": 6, \"byteOffset\": 39, "
      "\"byteLength\": 1}",
      "\"region\": {\"startLine\": 3}",
  };
  for (const char* part : expected) EXPECT_NE(sarif.find(part), std::string::npos) << part;
}

TEST(Sarif, ACleanRunListsEveryRuleAndNoResult) {
  std::string sarif = rendered(documentOf({cleanFile()}), renderSarif);
  testing::ToolResult result = validate(sarifSchema(), sarif);
  ASSERT_EQ(result.status, 0) << result.err;
  // No results means no summary lines, so the validator's output is empty.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(sarif.find("\"executionSuccessful\": true"), std::string::npos);
  for (int rule = 0; rule < kRuleCount; ++rule) {
    // The closing quote is part of the pattern, so an id that is only the beginning of a longer
    // one does not match.
    std::string id = std::string("\"id\": \"") + ruleInfo(static_cast<Rule>(rule)).id + "\"";
    EXPECT_NE(sarif.find(id), std::string::npos) << id;
  }
}

TEST(Sarif, AFaultySarifLogFailsTheValidation) {
  // The validation itself must be able to fail: a result without a message.
  std::string sarif = rendered(documentOf({structureFaults()}), renderSarif);
  std::size_t message = sarif.find("\"message\": {\"text\"");
  ASSERT_NE(message, std::string::npos);
  // The 9 characters are the key with its two quotes. Colon and value stay, so the text is still
  // well-formed JSON and it is the schema that has to refuse it.
  sarif.replace(message, 9, "\"massage\"");
  EXPECT_EQ(validate(sarifSchema(), sarif).status, 1);
}

TEST(Manual, ListsEveryRuleIdWithItsSeverity) {
  std::ifstream file(sourceDir() + "/man/icaddlint.1");
  std::stringstream page;
  // If the page cannot be opened, the stream stays empty and the rules are all reported as not
  // found.
  page << file.rdbuf();
  for (int rule = 0; rule < kRuleCount; ++rule) {
    const RuleInfo& info = ruleInfo(static_cast<Rule>(rule));
    std::string id;
    // The manual page writes hyphens in ids as \-, so tag-not-started is searched for as
    // tag\-not\-started.
    for (const char* c = info.id; *c != '\0'; ++c) id += *c == '-' ? std::string("\\-") : std::string(1, *c);
    // The entry is matched across its lines: the .TP request, the id in bold, then the severity in
    // italics. A rule whose severity changes in the table therefore needs the same change in the
    // page.
    std::string entry = ".TP\n.B " + id + "\n.I (" + severityName(info.severity()) + ")\n";
    EXPECT_NE(page.str().find(entry), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace icaddlint
