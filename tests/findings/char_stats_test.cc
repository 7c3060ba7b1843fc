/*
 * Feeds short made-up character sequences to CharStats and compares the section it writes with the
 * exact expected text. Feeder keeps the running line and position, hands each character to
 * gather(), and then renders the collected counts through a ClassicReport. A table of BlockCase
 * entries drives one parameterized test, and each entry should raise its own blocks while the rest
 * stay quiet. Two single tests cover the order of the blocks and the DOS line ends.
 */
#include "findings/char_stats.h"
#include "render/classic_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace icaddlint {
namespace {

const std::string kHeading = "\n\n---------------     Character Usage     ---------------";

// Feeds characters to the statistics the way the first pass does: position
// and line are raised before the character is handed on.
struct Feeder {
  CharStats stats;
  int32_t line = 1;
  int64_t position = 0;

  // A line feed carries the number of the line it starts, because line goes up before gather()
  // sees it. Positions count from 1.
  void feed(int c, bool insideTag, bool anyTagOpen) {
    ++position;
    if (c == '\n') ++line;
    stats.gather(c, insideTag, anyTagOpen, line, position);
  }
  // Characters outside tags.
  void text(std::string_view s, bool anyTagOpen = false) {
    // Going through unsigned char keeps high bytes positive: \xca arrives as 202, where a signed
    // char would give -54.
    for (unsigned char c : s) feed(c, false, anyTagOpen);
  }
  // A tag: its ">" is handed on after the tag is complete, so outside it.
  void tag(std::string_view inner, bool anyTagOpen = false) {
    feed('<', true, anyTagOpen);
    for (unsigned char c : inner) feed(c, true, anyTagOpen);
    feed('>', false, anyTagOpen);
  }
  // A line long enough to raise nothing, with no text to count as enclosed
  // or not: ninety tags.
  void quietLine() {
    for (int i = 0; i < 90; ++i) tag("b");
    text("\n");
  }
  std::string report(int32_t& errorCount) {
    StringOutputStream out(false);
    write(out, errorCount);
    return out.contents();
  }
  // The section as the classic report writes it.
  void write(OutputStream& out, int32_t& errorCount) {
    // A new ClassicReport for each call starts its error count afresh, so just this section's
    // errors are added to errorCount. The milestone has to come first, as it puts the heading
    // ahead of the findings.
    ClassicReport classic(out);
    classic.milestone(Milestone::kCharacterUsage);
    stats.emitFindings(classic);
    classic.statistics(stats.statistics());
    errorCount += static_cast<int32_t>(classic.classicErrors());
  }
};

// The expected section is the heading, before, one line feed and after. That line feed is written
// even when both blocks are empty, as for a quiet file.
struct BlockCase {
  const char* name;
  std::function<void(Feeder&)> input;
  std::string before;  // the blocks ahead of the section's fixed line feed
  std::string after;   // the blocks behind it
  // What the section adds to the error count, which is not its number of lines: a form feed writes
  // three lines and adds two.
  int32_t errors;
};

// GoogleTest finds this by its name and signature. Without it, a failure would show the parameter
// as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class CharStatsBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(CharStatsBlockTest, WritesExactBlockAndErrors) {
  const BlockCase& c = GetParam();
  Feeder feeder;
  c.input(feeder);
  // Starting at 5 shows that errors are added to the count passed in, where a plain assignment
  // would lose the 5.
  int32_t errorCount = 5;
  EXPECT_EQ(feeder.report(errorCount), kHeading + c.before + "\n" + c.after);
  EXPECT_EQ(errorCount, 5 + c.errors);
}

// These shared texts must stay above kBlockCases, whose initializers copy them: objects of one
// source file are constructed in the order of their definitions.
const std::string kShortLine =
    "\n    This file probably contains soft carriage returns."
    "\n    Fix the file using the /c option to strip off soft returns.\n";
const std::string kReturnsFooter =
    "\n    While there is nothing technically wrong with multiple returns,"
    "\n    they may be indications of a file which does not conform to the"
    "\n    ICADD/Texas standards.";
const std::string kResidue =
    "\n\nThis file contains some characters that do not usually appear in standard text."
    "\nThese characters may be the residue of previous markup. Check them carefully"
    "\nto see if the characters are legal contents or are inapproppriate markup.";
const std::string kUntagged =
    "\n\n*** Over 10 percent of text not enclosed in legal tags."
    "\n    Fix the file with the /p option to turn untagged material"
    "\n    into <para> tags. Do this only if everything else is properly tagged.\n";

// The line about single returns goes with at least one run of two or more. CaretAlone has one
// single return and no run, and expects no such block.
std::string returnsBlock(const std::string& runs, int singles) {
  return runs + "\n    By way of comparison, on " + std::to_string(singles) +
         " occasions, there are single returns." + kReturnsFooter;
}

// The open tag flag makes the x characters count as enclosed; without it the line would also raise
// the block about untagged text. The line feed itself is not part of the length.
void feedLine(Feeder& f, int length) {
  f.text(std::string(static_cast<std::size_t>(length), 'x'), true);
  f.text("\n", true);
}

const BlockCase kBlockCases[] = {
    {"QuietFileHasNoBlocks", [](Feeder& f) { f.quietLine(); }, "", "", 0},
    {"PlainTextControlsAreNotReported",
     [](Feeder& f) {
       // Tab, carriage return, line feed and \x1a raise no control finding, and they do not count
       // as untagged text either.
       f.text("\t\r\x1a\r\n");
       f.quietLine();
     },
     "", "", 0},
    {"LineOf89IsShort", [](Feeder& f) { feedLine(f, 89); }, "\n\n*** Maximum line length of 89" + kShortLine,
     "", 1},
    {"LineOf90IsNot", [](Feeder& f) { feedLine(f, 90); }, "", "", 0},
    {"LongestLineDecides",
     [](Feeder& f) {
       feedLine(f, 100000);
       feedLine(f, 10);
     },
     "", "", 0},
    {"TextAfterLastLineFeedIsNotALine",
     [](Feeder& f) {
       feedLine(f, 20);
       f.text(std::string(200, 'x'), true);
     },
     "\n\n*** Maximum line length of 20" + kShortLine, "", 1},
    {"LineOfTagsCountsTheirCloses",
     [](Feeder& f) {
       f.tag("para");
       f.tag("/para");
       f.text("\n");
     },
     "\n\n*** Maximum line length of 2" + kShortLine, "", 1},
    {"NoLineFeed", [](Feeder& f) { f.text(std::string(500, 'x'), true); },
     "\n\n*** No line feeds in the file"
     "\n    This is probably a Macintosh file."
     "\n    Fix the file using the /m option to change it from Mac to PC.\n",
     "", 1},
    {"OverlongTagsReportedOnce",
     [](Feeder& f) {
       f.quietLine();
       f.stats.countOverlongTag();
       f.stats.countOverlongTag();
     },
     "\n\n***** Bad File -- 2 Start tag (<) characters without end tag (>) characters", "", 1},
    {"ControlFirstLineAndPosition",
     [](Feeder& f) {
       f.text(std::string(20, 'a') + "\n" + std::string(18, 'b') + "\n\x01x\x01\n", true);
       f.quietLine();
     },
     "\n*** Control-A used 2 Times, first at line 3, position 41", "", 1},
    {"ControlPositionPrintedInFull",
     [](Feeder& f) {
       f.quietLine();
       // feed() raises the position before handing it on, so the next character gets 5000000000,
       // which does not fit in 32 bits.
       f.position = 4999999999;
       f.text("\x02\x02");
     },
     "\n*** Control-B used 2 Times, first at line 2, position 5000000000", "", 1},
    {"ControlsInCodeOrderWithTheirLetters",
     [](Feeder& f) {
       f.quietLine();
       // The zero character needs a counted string, since a view made from a plain literal would
       // end before it. Fed as 31, 28, 0, the codes are reported as 0, 28, 31. The letter shown is
       // the code plus 64: 28 gives 92, the back slash.
       f.text(std::string("\x1f\x1c", 2) + std::string(1, '\0'));
     },
     "\n*** Control-@ used 1 Times, first at line 2, position 274"
     "\n*** Control-\\ used 1 Times, first at line 2, position 273"
     "\n*** Control-_ used 1 Times, first at line 2, position 272",
     "", 3},
    {"FormFeedAddsTwo",
     [](Feeder& f) {
       f.quietLine();
       f.text("\f");
     },
     "\n*** Control-L used 1 Times, first at line 2, position 272"
     "\n*** Control-L is form feed."
     "\n    This file is probably a print image file. Unacceptable",
     "", 2},
    {"EscapeAddsTwo",
     [](Feeder& f) {
       f.quietLine();
       f.text("\x1b");
     },
     "\n*** Control-[ used 1 Times, first at line 2, position 272"
     "\n*** Character <esc> is the escape character."
     "\n   This file is probably a print image file. Unacceptable ***",
     "", 2},
    {"HighCharactersWithRawByte",
     [](Feeder& f) {
       f.quietLine();
       f.text("\xff\x7f\xff", true);
     },
     "\n*** Character 127 (\x7f) used 1 Times, first at line 2, position 273"
     "\n*** Character 255 (\xff) used 2 Times, first at line 2, position 272",
     "", 2},
    {"MacintoshHints",
     [](Feeder& f) {
       f.quietLine();
       // The hint belongs to 202 and to 209 through 213; 208 and 214 are fed to mark both ends of
       // that range. Hints add no errors, so eight characters give eight.
       f.text("\xca\xd0\xd1\xd2\xd3\xd4\xd5\xd6", true);
     },
     "\n*** Character 202 (\xca) used 1 Times, first at line 2, position 272"
     "\n    Character 202 is used in Macintosh files, fix with the /m option."
     "\n*** Character 208 (\xd0) used 1 Times, first at line 2, position 273"
     "\n*** Character 209 (\xd1) used 1 Times, first at line 2, position 274"
     "\n    Character 209 is used in Macintosh files, fix with the /m option."
     "\n*** Character 210 (\xd2) used 1 Times, first at line 2, position 275"
     "\n    Character 210 is used in Macintosh files, fix with the /m option."
     "\n*** Character 211 (\xd3) used 1 Times, first at line 2, position 276"
     "\n    Character 211 is used in Macintosh files, fix with the /m option."
     "\n*** Character 212 (\xd4) used 1 Times, first at line 2, position 277"
     "\n    Character 212 is used in Macintosh files, fix with the /m option."
     "\n*** Character 213 (\xd5) used 1 Times, first at line 2, position 278"
     "\n    Character 213 is used in Macintosh files, fix with the /m option."
     "\n*** Character 214 (\xd6) used 1 Times, first at line 2, position 279",
     "", 8},
    {"CaretAlone",
     [](Feeder& f) {
       f.quietLine();
       // Residue characters are counted inside tags too. Feeding them there keeps them out of the
       // untagged text, so their block stands alone.
       f.tag("a^b");
     },
     kResidue + "\n    Warning: caret (^) appears 1 times", "", 0},
    {"GraveAccentGivesAdvice",
     [](Feeder& f) {
       f.quietLine();
       f.tag("`");
     },
     kResidue + "\n    Warning: grave accent (`) appears 1 times"
                "\n    Perhaps grave accent should be apostrope (') or quote (\").",
     "", 0},
    {"AllWarnedCharactersInOrder",
     [](Feeder& f) {
       f.quietLine();
       // The report has a fixed order that follows neither the input nor quite the codes: vertical
       // bar (124) and tilde (126) come before the braces (123 and 125).
       f.tag("}}{|~`_^\\@==");
     },
     kResidue + "\n    Warning: equal sign (=) appears 2 times"
                "\n    Warning: at sign (@) appears 1 times"
                "\n    Warning: back slash (\\) appears 1 times"
                "\n    Warning: caret (^) appears 1 times"
                "\n    Warning: underbar (_) appears 1 times"
                "\n    Warning: grave accent (`) appears 1 times"
                "\n    Perhaps grave accent should be apostrope (') or quote (\")."
                "\n    Warning: vertical bar (|) appears 1 times"
                "\n    Warning: tilde (~) appears 1 times"
                "\n    Warning: open brace ({) appears 1 times"
                "\n    Warning: close brace (}) appears 2 times",
     "", 0},
    {"StrayCloseIsNotText",
     [](Feeder& f) {
       f.quietLine();
       for (int i = 0; i < 3; ++i) {
         // This call does the counting. The close fed after it adds nothing, or the report would
         // say 6, and it is not taken for untagged text.
         f.stats.countStrayClose(f.position, f.line);
         f.text(">");
       }
     },
     "\n\n*** On 3 occassions, the > character is in the text instead of &gt;", "", 1},
    {"AmpersandBeforeBlank",
     [](Feeder& f) {
       f.quietLine();
       f.tag("a& b");
       // None of these three ampersands counts, as they are followed by a tab, another ampersand
       // and the close of the tag. The 1 comes from the ampersand before a space in the tag above.
       f.tag("&\tb&&");
     },
     "\n\n*** On 1 occasions, the & character is in the text instead of &amp;", "", 1},
    {"RunOfTwoBetweenParagraphs",
     [](Feeder& f) {
       f.quietLine();
       // This tag ends the quiet line's line feed, which becomes the one single return. The next
       // two form the run, and nothing ends the last one, so it is not counted.
       f.tag("p");
       f.text("\n\n");
       f.tag("p");
       f.text("\n");
     },
     "", returnsBlock("\n    Warning: On 1 occasions, there are 2 returns in a row.", 1), 0},
    {"BlanksAndTagsDoNotBreakARunAndItsCloseEndsIt",
     [](Feeder& f) {
       f.quietLine();
       // Blanks, tabs and carriage returns leave a run open. The quiet line's line feed, the two
       // here and the one inside the tag make 4, recorded when the close arrives.
       f.text(" \n\t\r\n");
       f.feed('<', true, false);
       f.feed('\n', true, false);
       f.feed('>', false, false);
     },
     "", returnsBlock("\n    Warning: On 1 occasions, there are 4 returns in a row.", 0), 0},
    {"RunsOfNineAndTen",
     [](Feeder& f) {
       f.quietLine();
       f.tag("b");
       f.text(std::string(9, '\n'));
       f.tag("b");
       // Runs longer than nine share one line, so this run of 10 and the later one of 25 make its
       // 2 occasions.
       f.text(std::string(10, '\n'));
       f.tag("b");
       f.text(std::string(25, '\n'));
       f.tag("b");
     },
     "",
     returnsBlock("\n    Warning: On 1 occasions, there are 9 returns in a row."
                  "\n    Warning: On 2 occasions, there are more than 9 returns in a row.",
                  1),
     0},
    {"LineFeedsAtEndCountNothing",
     [](Feeder& f) {
       f.quietLine();
       f.text(std::string(12, '\n'));
     },
     "", "", 0},
    {"OneUntaggedInTen",
     [](Feeder& f) {
       f.quietLine();
       // One untagged character in ten raises the error. One in eleven, in the next case, writes
       // the two counts without it.
       f.text("a");
       f.text("bbbbbbbbb", true);
     },
     "", kUntagged + "\n\n 1 characters are not enclosed in tags\n 9 characters are enclosed in tags", 1},
    {"OneUntaggedInEleven",
     [](Feeder& f) {
       f.quietLine();
       f.text("a");
       f.text("bbbbbbbbbb", true);
     },
     "", "\n\n 1 characters are not enclosed in tags\n 10 characters are enclosed in tags", 0},
    {"CharactersInsideTagsAreNotText",
     [](Feeder& f) {
       f.quietLine();
       f.tag("aaaaaaaaaaaaaaaaaaaa");
     },
     "", "", 0},
};

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation, which GoogleTest refuses.
INSTANTIATE_TEST_SUITE_P(CharStats, CharStatsBlockTest, testing::ValuesIn(kBlockCases),
                         [](const testing::TestParamInfo<BlockCase>& param) {
                           return std::string(param.param.name);
                         });

// A file that raises every block gets them in the section's order and the
// errors of all of them added up.
TEST(CharStatsTest, BlocksComeInOrder) {
  Feeder f;
  // The first line has length 2, from a and \xca, as control characters add nothing to it. The
  // equal sign ends the run of two line feeds.
  f.text("a\x01\f\x1b\xca\n\n=");
  // The untagged characters are now a, \xca, the equal sign and the ampersand, hence 4; the space
  // and the close are not among them.
  f.text("& >");
  f.stats.countStrayClose(f.position, f.line);
  f.stats.countOverlongTag();
  int32_t errorCount = 0;
  std::string report = f.report(errorCount);
  const char* const starts[] = {
      "---------------     Character Usage",
      "*** Maximum line length of 2",
      "***** Bad File -- 1 ",
      "*** Control-A ",
      "*** Control-L is",
      "*** Character <esc>",
      "*** Character 202 ",
      "    Character 202 is",
      "This file contains",
      "    Warning: equal sign",
      "*** On 1 occassions",
      "*** On 1 occasions, the &",
      "    Warning: On 1 occasions, there are 2",
      "*** Over 10 percent",
      " 4 characters are not enclosed",
      " 0 characters are enclosed",
  };
  // The report begins with two line feeds, so even the heading is found at 2 and passes the
  // comparison with 0.
  std::size_t last = 0;
  for (const char* start : starts) {
    std::size_t at = report.find(start);
    // A missing text must stop the loop, because npos stored in last would make each later
    // comparison fail as well.
    ASSERT_NE(at, std::string::npos) << start;
    EXPECT_GT(at, last) << start;
    last = at;
  }
  // In order: short line, overlong tag, the three control characters, character 202, stray close,
  // ampersand and untagged text, 11 in all. The residue and returns warnings add nothing.
  EXPECT_EQ(errorCount, 1 + 1 + (1 + 2 + 2) + 1 + 1 + 1 + 1);
}

// The report goes out with DOS line ends, as every report does.
TEST(CharStatsTest, DosLineEnds) {
  Feeder f;
  feedLine(f, 3);
  // Built without an argument, the stream writes CR LF. report() passes false to its own stream,
  // so this test calls write() directly.
  StringOutputStream out;
  int32_t errorCount = 0;
  f.write(out, errorCount);
  EXPECT_EQ(out.contents(),
            "\r\n\r\n---------------     Character Usage     ---------------"
            "\r\n\r\n*** Maximum line length of 3"
            "\r\n    This file probably contains soft carriage returns."
            "\r\n    Fix the file using the /c option to strip off soft returns.\r\n\r\n");
}

}  // namespace
}  // namespace icaddlint
