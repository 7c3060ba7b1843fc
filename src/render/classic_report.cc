/*
 * Turns findings into the wording of the classic report. A finding's rule number picks a text from
 * a table built from the rule list; the text's shape names the function that takes the values out
 * of the finding, and the printf conversions those values need, which are checked against the
 * texts at compile time. Headings, totals and the tag census are written directly, in the order in
 * which the caller asks for them. When only findings are wanted, the headings stay silent and each
 * finding is rendered through a temporary report into a string, trimmed, and written on lines of
 * its own.
 */
#include "render/classic_report.h"

#include <iterator>
#include <string>

#include "encoding/characters.h"
#include "findings/residue.h"
#include "render/text.h"
#include "version.h"

namespace icaddlint {

namespace {

// The code is used as an index as it stands, so it must be a row of TagTable.
const char* nameOf(TagCode code) { return TagTable[code].name; }
// The values for %ld pass through here, as a variadic call does not convert an int64_t to the long
// that the conversion expects.
long number(int64_t value) { return static_cast<long>(value); }

// What a classic text is written with: the report's stream and its state.
struct ClassicWriter {
  OutputStream& out;
  // A reference to the report's own flag: take() builds a new writer for each finding, and what
  // residue() sets has to outlast it.
  bool& residueIntroduced;
  bool softReturnsMatter;
};

// Declared ahead because the two types refer to each other: a shape's function takes a text, and a
// text points to its shape.
struct ClassicText;

// How a classic text is given the finding's values: the writer, and the
// printf conversions its format and its second text take (checked below
// against every text).
struct ClassicShape {
  void (*write)(ClassicWriter& w, const ClassicText& text, const Finding& f);
  // The bare conversions in order, without the words between them. An empty string means that the
  // text may hold none, as no values are passed with it.
  const char* conversions;
  const char* secondConversions;
};

// A text of the classic report, byte for byte as it has always been written,
// misspellings included.
struct ClassicText {
  const ClassicShape* shape;  // null: the classic report does not list the finding
  const char* format;
  // A second text: the other wording of a choice, or what follows the
  // finding's own text.
  const char* second = "";
};

// The shapes: each writer, then the conversions its texts take.

void plain(ClassicWriter& w, const ClassicText& t, const Finding&) { w.out.write(t.format); }
constexpr ClassicShape kPlain = {plain, "", ""};

void count(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, number(f.count));
}
constexpr ClassicShape kCount = {count, "%ld", ""};

// The tag, where it was started first and where again.
void tagTwice(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, nameOf(f.tag), number(f.related.position), number(f.related.line),
              number(f.place.position), number(f.place.line));
}
constexpr ClassicShape kTagTwice = {tagTwice, "%s%ld%ld%ld%ld", ""};

void tagAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // Position comes before line here, while countAt and the shapes like it pass the line first.
  // Both are %ld, so the compile-time check cannot tell a swap; the wording of the text has to
  // match the order.
  w.out.print(t.format, nameOf(f.tag), number(f.place.position), number(f.place.line));
}
constexpr ClassicShape kTagAt = {tagAt, "%s%ld%ld", ""};

void tagOtherAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, nameOf(f.tag), nameOf(f.other), number(f.place.position), number(f.place.line));
}
constexpr ClassicShape kTagOtherAt = {tagOtherAt, "%s%s%ld%ld", ""};

void tagOther(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, nameOf(f.tag), nameOf(f.other));
}
constexpr ClassicShape kTagOther = {tagOther, "%s%s", ""};

// How often, first at which line and position.
void countAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, number(f.count), number(f.place.line), number(f.place.position));
}
constexpr ClassicShape kCountAt = {countAt, "%ld%ld%ld", ""};

// The control character as the letter that types it with Ctrl.
void controlCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // Adding '@' (64) to a control code gives its letter: 12, the form feed, becomes 76, which is
  // 'L'.
  w.out.print(t.format, f.character + '@', number(f.count), number(f.place.line), number(f.place.position));
}
constexpr ClassicShape kControlCountAt = {controlCountAt, "%c%ld%ld%ld", ""};

void characterCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // The character is passed twice, first for %i as its number and then for %c as the byte itself.
  w.out.print(t.format, f.character, f.character, number(f.count), number(f.place.line),
              number(f.place.position));
}
constexpr ClassicShape kCharacterCountAt = {characterCountAt, "%i%c%ld%ld%ld", ""};

void character(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.print(t.format, f.character);
}
constexpr ClassicShape kCharacter = {character, "%i", ""};

// Not a shape's writer itself, because of the extra name; the three writers below make the name
// and hand it on. A temporary string bound to the reference lives until the call returns, so
// c_str() stays valid while it is printed.
void namedCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f, const std::string& name) {
  w.out.print(t.format, name.c_str(), number(f.count), number(f.place.line), number(f.place.position));
}

// The bytes of an ill-formed sequence.
void bytesCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  namedCountAt(w, t, f, hexBytes(f.text));
}
constexpr ClassicShape kBytesCountAt = {bytesCountAt, "%s%ld%ld%ld", ""};

void byteCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // Makes a string of one byte, so that hexBytes can spell a single byte the same way as a
  // sequence.
  namedCountAt(w, t, f, hexBytes(std::string(1, static_cast<char>(f.character))));
}
constexpr ClassicShape kByteCountAt = {byteCountAt, "%s%ld%ld%ld", ""};

// A character of a decoded source: "U+20AC EURO SIGN", or its entity where
// it has one, "U+00E9 &eacute;".
void codePointCountAt(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  namedCountAt(w, t, f, codePointName(f.character));
}
constexpr ClassicShape kCodePointCountAt = {codePointCountAt, "%s%ld%ld%ld", ""};

// The finding's text as it stands in the file, after the format.
void fileText(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  w.out.write(t.format);
  // Written as it stands and not used as a format, since text from the file may hold a percent
  // sign.
  w.out.write(f.text);
}
constexpr ClassicShape kFileText = {fileText, "", ""};

// The same, then the second text with the count.
void fileTextCount(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  fileText(w, t, f);
  w.out.print(t.second, number(f.count));
}
constexpr ClassicShape kFileTextCount = {fileTextCount, "", "%ld"};

// The second text where the run's repair closes no tag at a line end.
void softReturns(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // One value serves either wording, so both conversion strings are the same. In the text that
  // uses this shape the count is the longest line's length, not a number of occurrences.
  w.out.print(w.softReturnsMatter ? t.format : t.second, number(f.count));
}
constexpr ClassicShape kSoftReturns = {softReturns, "%ld", "%ld"};

// How often a run of returns came, and its length; the second text for runs
// of 10 and more.
void returnRun(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // The two texts take different numbers of values. With a count of 4 and a length of 3 the first
  // says that on 4 occasions there are 3 returns in a row; with a length of 10 the second gives
  // only the 4, its wording being "more than 9".
  if (f.extra < 10) w.out.print(t.format, number(f.count), number(f.extra));
  else w.out.print(t.second, number(f.count));
}
constexpr ClassicShape kReturnRun = {returnRun, "%ld%ld", "%ld"};

// The introduction once, before the first residue character; then the
// second text with the character's name and count.
constexpr const char* kClassicGraveAccent =
    "\n    Perhaps grave accent should be apostrope (') or quote (\").";
void residue(ClassicWriter& w, const ClassicText& t, const Finding& f) {
  // The flag is tested and set through the writer, so a later residue finding goes straight to its
  // warning.
  if (!w.residueIntroduced) w.out.write(t.format);
  w.residueIntroduced = true;
  // A null name means that there is no warning line to write for the character.
  if (const char* name = residueName(f.character)) w.out.print(t.second, name, number(f.count));
  if (f.character == '`') w.out.write(kClassicGraveAccent);
}
constexpr ClassicShape kResidue = {residue, "", "%s%ld"};

// The texts, each named in its row of the rule table.

constexpr ClassicText noClassicText = {nullptr, nullptr};

// Each format below opens with a line end, so a finding starts on a new line whatever came before
// it. A few also close with one.
constexpr ClassicText classicTagStartedTwice = {
    &kTagTwice, "\n*** Tag %s started at position %ld (line %ld) and at position %ld (line %ld)"};
constexpr ClassicText classicTagOutsideContainer = {
    &kTagOtherAt, "\n*** Tag %s must be inside of tag %s at position %ld( line %ld)"};
constexpr ClassicText classicTagInsideTag = {&kTagOtherAt,
                                             "\n*** Tag %s inside of tag %s at position %ld (line %ld)"};
constexpr ClassicText classicTagNotStarted = {
    &kTagAt, "\n*** Tag %s not started, yet ends at position %ld (line %ld)"};
// The finding's tag is the one still to be ended, and its other tag the one whose end came too
// soon.
constexpr ClassicText classicMemberNotEnded = {
    &kTagOtherAt, "\n***Need to end tag %s before you end tag %s in position %ld (line %ld)"};
constexpr ClassicText classicTagNeverFinished = {
    &kTagAt, "\n*** Tag %s Started at position %ld (line %ld) but never finished"};
constexpr ClassicText classicTagMismatch = {&kTagOther, "\n*** Notmatching Stack expecting %s, but got %s"};
// Only the heading, closed by a line end, so that the text from the file starts on the next line.
constexpr ClassicText classicUnterminatedTag = {&kFileText, "\nUnmatched Command:\n"};
constexpr ClassicText classicTagsInterlaced = {&kTagOtherAt,
                                               "\n*** Tags %s and %s Interlaced at position %ld (lines %ld)"};
constexpr ClassicText classicNoParagraphTags = {
    &kPlain,
    "\n*** No Paragraph Tags <para> -- Highly Unlikely"
    "\n    You may need to use the /p option to put in paragraph tags."};
constexpr ClassicText classicNoHeadingTags = {&kPlain,
                                              "\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely"};
constexpr ClassicText classicFixAdvice = {&kPlain,
                                          "\n\nTag Pattern Errors can be repaired by the /f fix option"};
constexpr ClassicText classicShortLines = {
    &kSoftReturns,
    "\n\n*** Maximum line length of %ld"
    "\n    This file probably contains soft carriage returns."
    "\n    Fix the file using the /c option to strip off soft returns.\n",
    "\n\n*** Maximum line length of %ld"
    "\n    This file probably contains soft carriage returns."
    "\n    Join the lines if they are soft returns; this fix closes no tag at a line end.\n"};
constexpr ClassicText classicNoLineFeeds = {
    &kPlain,
    "\n\n*** No line feeds in the file"
    "\n    This is probably a Macintosh file."
    "\n    Fix the file using the /m option to change it from Mac to PC.\n"};
constexpr ClassicText classicBadFile = {
    &kCount, "\n\n***** Bad File -- %ld Start tag (<) characters without end tag (>) characters"};
constexpr ClassicText classicControlCharacter = {
    &kControlCountAt, "\n*** Control-%c used %ld Times, first at line %ld, position %ld"};
constexpr ClassicText classicFormFeed = {&kPlain,
                                         "\n*** Control-L is form feed."
                                         "\n    This file is probably a print image file. Unacceptable"};
constexpr ClassicText classicEscapeCharacter = {
    &kPlain,
    "\n*** Character <esc> is the escape character.\n   This file is probably a print image "
    "file. Unacceptable ***"};
constexpr ClassicText classicHighBitCharacter = {
    &kCharacterCountAt, "\n*** Character %i (%c) used %ld Times, first at line %ld, position %ld"};
constexpr ClassicText classicMacintoshCharacter = {
    &kCharacter, "\n    Character %i is used in Macintosh files, fix with the /m option."};
constexpr ClassicText classicMarkupResidue = {
    &kResidue,
    "\n\nThis file contains some characters that do not usually appear in standard text."
    "\nThese characters may be the residue of previous markup. Check them carefully"
    "\nto see if the characters are legal contents or are inapproppriate markup.",
    "\n    Warning: %s appears %ld times"};
constexpr ClassicText classicStrayGreaterThan = {
    &kCount, "\n\n*** On %ld occassions, the > character is in the text instead of &gt;"};
constexpr ClassicText classicStrayAmpersand = {
    &kCount, "\n\n*** On %ld occasions, the & character is in the text instead of &amp;"};
constexpr ClassicText classicBlankLines = {
    &kReturnRun, "\n    Warning: On %ld occasions, there are %ld returns in a row.",
    "\n    Warning: On %ld occasions, there are more than 9 returns in a row."};
constexpr ClassicText classicBlankLinesComparison = {
    &kCount,
    "\n    By way of comparison, on %ld occasions, there are single returns."
    "\n    While there is nothing technically wrong with multiple returns,"
    "\n    they may be indications of a file which does not conform to the"
    "\n    ICADD/Texas standards."};
// The 10 percent is part of the wording and no value of the finding, so a change to the limit
// behind it would not show here by itself.
constexpr ClassicText classicUntaggedText = {
    &kPlain,
    "\n\n*** Over 10 percent of text not enclosed in legal tags."
    "\n    Fix the file with the /p option to turn untagged material"
    "\n    into <para> tags. Do this only if everything else is properly tagged.\n"};
// The tag is put between the two texts with nothing added, hence the blank that ends the first and
// the one that begins the second.
constexpr ClassicText classicUnknownTag = {&kFileTextCount, "\n*** Not legal Tag ", " occurs %ld times"};
constexpr ClassicText classicGlobalReplaceAdvice = {
    &kPlain,
    "\n\n**** You can get rid of illegal tags by fixing the file"
    "\nusing the /g option. You probably will have to modify IMPROVE.RUL"
    "\nto change some tags and to strip out other tags. See the documentation"
    "\nfor further guidance."};
constexpr ClassicText classicByteOrderMarkAtStart = {
    &kPlain, "\n    The byte order mark at the start of the file is dropped."};
constexpr ClassicText classicInvalidUtf8 = {
    &kBytesCountAt, "\n*** Ill-formed UTF-8 sequence %s found %ld Times, first at line %ld, position %ld"};
// The byte comes from the finding's character, whereas the ill-formed sequences come from its
// text. The two shapes have equal conversions, so the check would not notice one used for the
// other.
constexpr ClassicText classicUndefinedWindows1252 = {
    &kByteCountAt,
    "\n*** Byte %s is undefined in Windows-1252, found %ld Times, first at line %ld, position %ld"};
constexpr ClassicText classicInvalidUtf16 = {
    &kBytesCountAt, "\n*** Ill-formed UTF-16 sequence %s found %ld Times, first at line %ld, position %ld"};
constexpr ClassicText classicByteOrderMarkInside = {
    &kCountAt,
    "\n    Warning: a byte order mark (U+FEFF) inside the file is dropped %ld Times, first at line %ld, "
    "position %ld"};
constexpr ClassicText classicNoEntity = {
    &kCodePointCountAt, "\n*** %s has no ICADD entity, used %ld Times, first at line %ld, position %ld"};
constexpr ClassicText classicNumericReference = {
    &kCodePointCountAt,
    "\n*** Numeric character reference to %s used %ld Times, first at line %ld, position %ld"};

// Keeps the classic column of each row of the rule list and drops the rest. The table thus has the
// order of the list.
#define ICADDLINT_CLASSIC_TEXT(name, id, grading, message, classic, ...) classic,
constexpr ClassicText kClassicTexts[] = {ICADDLINT_RULES(ICADDLINT_CLASSIC_TEXT)};
#undef ICADDLINT_CLASSIC_TEXT

// The printf conversions of a format, in order, are those written in
// conversions ("%s%ld"): a text given the wrong values fails to compile.
constexpr bool conversionsAre(const char* format, const char* conversions) {
  const char* expected = conversions;
  for (const char* c = format; *c != '\0'; ++c) {
    if (*c != '%') continue;
    // A doubled percent sign takes no value; the second one is stepped over here so that it is not
    // read as the start of a conversion.
    if (c[1] == '%') {
      ++c;
      continue;
    }
    // Compares one conversion up to its letter. For "%ld" the percent sign and the 'l' carry on
    // and the 'd' ends the loop. A format with a conversion too many meets the end of expected and
    // fails, and so does a width as in "%5ld", since the shapes list bare conversions.
    for (;; ++c, ++expected) {
      if (*expected != *c) return false;
      if (*c != '%' && *c != 'l') break;
    }
    ++expected;
  }
  // Anything left over is a value that the writer passes but the text never shows.
  return *expected == '\0';
}

constexpr bool everyTextTakesItsValues() {
  for (const ClassicText& text : kClassicTexts) {
    if (text.shape == nullptr) continue;
    if (!conversionsAre(text.format, text.shape->conversions)) return false;
    // A text without a second one has the empty default here, so it fails under a shape whose
    // second text needs values, such as kSoftReturns.
    if (!conversionsAre(text.second, text.shape->secondConversions)) return false;
  }
  return true;
}
// take() indexes the table by rule number without a bounds check, and relies on there being one
// entry for each rule.
static_assert(std::size(kClassicTexts) == kRuleCount);
static_assert(everyTextTakesItsValues(), "a classic text's conversions differ from its shape's values");

}  // namespace

void ClassicReport::beginRun(bool fixRun) {
  if (findingsOnly_) return;
  out_.print("\n\nicaddlint %s -- ICADD/Texas tag checker", kVersion);
  // A fix run gets both lines, the checker's first.
  if (fixRun) out_.print("\nicaddlint %s -- ICADD/Texas tag fixer", kVersion);
  out_.print("\n\n--------------- Patterns of Tag Usage ---------------");
}

void ClassicReport::milestone(Milestone milestone) {
  if (findingsOnly_) return;
  switch (milestone) {
    case Milestone::kSecondPass:
      out_.print("\n\n--------------- Making a Second Pass   --------------");
      break;
    case Milestone::kPatternsDone:
      out_.print("\n\nTotal Tag Pattern Errors Located: %ld", number(classicErrors()));
      break;
    case Milestone::kCharacterUsage:
      out_.print("\n\n---------------     Character Usage     ---------------");
      break;
    // Only a line end: the warnings about runs of returns begin with their own, which leaves a
    // blank line above them.
    case Milestone::kReturnRuns:
      out_.print("\n");
      break;
    case Milestone::kCensus:
      out_.print("\n\n---------------      Tag Census       ---------------");
      break;
  }
}

void ClassicReport::statistics(const Statistics& statistics) {
  if (findingsOnly_) return;
  // Without text outside tags neither figure is written, not even the enclosed one.
  if (statistics.notEnclosedCharacters == 0) return;
  out_.print("\n\n %ld characters are not enclosed in tags", number(statistics.notEnclosedCharacters));
  out_.print("\n %ld characters are enclosed in tags", number(statistics.enclosedCharacters));
}

void ClassicReport::legalTags(const std::vector<CensusEntry>& tags) {
  if (findingsOnly_) return;
  for (const CensusEntry& tag : tags) {
    out_.print("\nLegal Tag ");
    out_.write(tag.tag);
    out_.print(" occurs %ld times", number(tag.count));
  }
}

void ClassicReport::endRun() {
  if (findingsOnly_) return;
  out_.print("\n\n **** TOTAL ERRORS DETECTED = %ld\n", number(classicErrors()));
}

void ClassicReport::take(const Finding& f) {
  const ClassicText& text = kClassicTexts[static_cast<std::size_t>(f.rule)];
  if (text.shape == nullptr) return;  // the repairs, which the classic report does not list
  // Comes after the test for a shape, so that findings without a classic text are left out in this
  // mode too.
  if (findingsOnly_) return takeAlone(f);
  ClassicWriter writer{out_, residueIntroduced_, softReturnsMatter_};
  text.shape->write(writer, text, f);
}

// The finding's text as the full report has it, less the line ends around
// it, on lines of its own.
void ClassicReport::takeAlone(const Finding& f) {
  StringOutputStream text(false);
  // This report has to be in full mode, as its take() would otherwise lead straight back here.
  ClassicReport one(text);
  // The flag is carried into the temporary report and back out again. Without that, the
  // introduction to the residue characters would be repeated before each of them.
  one.residueIntroduced_ = residueIntroduced_;
  one.take(f);
  residueIntroduced_ = one.residueIntroduced_;
  // A view into the string stream's contents, so the stream must stay alive and unchanged until
  // the view has been written.
  std::string_view written = text.contents();
  while (!written.empty() && written.front() == '\n') written.remove_prefix(1);
  while (!written.empty() && written.back() == '\n') written.remove_suffix(1);
  // Nothing is left when a residue character has no name, is no grave accent and comes after the
  // introduction; returning here avoids an empty line.
  if (written.empty()) return;
  out_.write(written);
  // The line end now follows the text instead of leading it: "\n*** Tag" and so on becomes "***
  // Tag" and so on, then "\n".
  out_.write("\n");
}

}  // namespace icaddlint
