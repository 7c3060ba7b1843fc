#include "render/classic_report.h"

#include "render/text.h"

#include "encoding/characters.h"
#include "version.h"

namespace icaddlint {

namespace {

const char* nameOf(TagCode code) { return TagTable[code].name; }
long number(int64_t value) { return static_cast<long>(value); }

struct WarningText {
  int code;
  const char* text;
};
constexpr WarningText kResidueWarnings[] = {
    {'=', "\n    Warning: equal sign (=) appears %ld times"},
    {'@', "\n    Warning: at sign (@) appears %ld times"},
    {'\\', "\n    Warning: back slash (\\) appears %ld times"},
    {'^', "\n    Warning: caret (^) appears %ld times"},
    {'_', "\n    Warning: underbar (_) appears %ld times"},
    {'`', "\n    Warning: grave accent (`) appears %ld times"},
    {'|', "\n    Warning: vertical bar (|) appears %ld times"},
    {'~', "\n    Warning: tilde (~) appears %ld times"},
    {'{', "\n    Warning: open brace ({) appears %ld times"},
    {'}', "\n    Warning: close brace (}) appears %ld times"},
};

// A character of a decoded source as the report names it: "U+20AC EURO
// SIGN", or its entity where it has one, "U+00E9 &eacute;".
}  // namespace

void ClassicReport::beginRun(bool fixRun) {
  if (findingsOnly_) return;
  out_.print("\n\nicaddlint %s -- ICADD/Texas tag checker", kVersion);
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
  if (isRepair(f.rule)) return;  // the classic report does not list repairs
  if (findingsOnly_) {
    // The finding's text as the full report has it, less the line ends
    // around it, on lines of its own.
    StringOutputStream text(false);
    ClassicReport one(text);
    one.residueIntroduced_ = residueIntroduced_;
    one.take(f);
    residueIntroduced_ = one.residueIntroduced_;
    std::string_view written = text.contents();
    while (!written.empty() && written.front() == '\n') written.remove_prefix(1);
    while (!written.empty() && written.back() == '\n') written.remove_suffix(1);
    if (written.empty()) return;
    out_.write(written);
    out_.write("\n");
    return;
  }
  const Place& at = f.place;
  switch (f.rule) {
    case Rule::kTagStartedTwice:
      out_.print("\n*** Tag %s started at position %ld (line %ld)", nameOf(f.tag),
                 number(f.related.position), number(f.related.line));
      out_.print(" and at position %ld (line %ld)", number(at.position), number(at.line));
      break;
    case Rule::kTagOutsideContainer:
      out_.print("\n*** Tag %s must be inside of tag %s at position %ld( line %ld)", nameOf(f.tag),
                 nameOf(f.other), number(at.position), number(at.line));
      break;
    case Rule::kTagInsideTag:
      out_.print("\n*** Tag %s inside of tag %s at position %ld (line %ld)", nameOf(f.tag),
                 nameOf(f.other), number(at.position), number(at.line));
      break;
    case Rule::kTagNotStarted:
      out_.print("\n*** Tag %s not started, yet ends at position %ld (line %ld)", nameOf(f.tag),
                 number(at.position), number(at.line));
      break;
    case Rule::kMemberNotEnded:
      out_.print("\n***Need to end tag %s before you end tag %s in position %ld (line %ld)",
                 nameOf(f.tag), nameOf(f.other), number(at.position), number(at.line));
      break;
    case Rule::kTagNeverFinished:
      out_.print("\n*** Tag %s Started at position %ld (line %ld) but never finished", nameOf(f.tag),
                 number(at.position), number(at.line));
      break;
    case Rule::kTagMismatch:
      out_.print("\n*** Notmatching Stack expecting %s, but got %s", nameOf(f.tag), nameOf(f.other));
      break;
    case Rule::kUnterminatedTag:
      out_.print("\nUnmatched Command:\n");
      out_.write(f.text);
      break;
    case Rule::kTagsInterlaced:
      out_.print("\n*** Tags %s and %s Interlaced at position %ld (lines %ld)", nameOf(f.tag),
                 nameOf(f.other), number(at.position), number(at.line));
      break;
    case Rule::kNoParagraphTags:
      out_.print("\n*** No Paragraph Tags <para> -- Highly Unlikely");
      out_.print("\n    You may need to use the /p option to put in paragraph tags.");
      break;
    case Rule::kNoHeadingTags:
      out_.print("\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely");
      break;
    case Rule::kFixAdvice:
      out_.print("\n\nTag Pattern Errors can be repaired by the /f fix option");
      break;
    case Rule::kShortLines:
      out_.print("\n\n*** Maximum line length of %ld", number(f.count));
      out_.print("\n    This file probably contains soft carriage returns.");
      if (softReturnsMatter_)
        out_.print("\n    Fix the file using the /c option to strip off soft returns.\n");
      else
        out_.print("\n    Join the lines if they are soft returns; this fix closes no tag at a line end.\n");
      break;
    case Rule::kNoLineFeeds:
      out_.print("\n\n*** No line feeds in the file");
      out_.print("\n    This is probably a Macintosh file.");
      out_.print("\n    Fix the file using the /m option to change it from Mac to PC.\n");
      break;
    case Rule::kBadFile:
      out_.print("\n\n***** Bad File -- %ld Start tag (<) characters without end tag (>) characters",
                 number(f.count));
      break;
    case Rule::kControlCharacter:
      out_.print("\n*** Control-%c used %ld Times, first at line %ld, position %ld", f.character + '@',
                 number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kFormFeed:
      out_.print("\n*** Control-L is form feed.");
      out_.print("\n    This file is probably a print image file. Unacceptable");
      break;
    case Rule::kEscapeCharacter:
      out_.print(
          "\n*** Character <esc> is the escape character.\n   This file is probably a print image "
          "file. Unacceptable ***");
      break;
    case Rule::kHighBitCharacter:
      out_.print("\n*** Character %i (%c) used %ld Times, first at line %ld, position %ld", f.character,
                 f.character, number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kMacintoshCharacter:
      out_.print("\n    Character %i is used in Macintosh files, fix with the /m option.", f.character);
      break;
    case Rule::kMarkupResidue:
      if (!residueIntroduced_) {
        out_.print("\n\nThis file contains some characters that do not usually appear in standard text.");
        out_.print("\nThese characters may be the residue of previous markup. Check them carefully");
        out_.print("\nto see if the characters are legal contents or are inapproppriate markup.");
        residueIntroduced_ = true;
      }
      for (const WarningText& warning : kResidueWarnings)
        if (warning.code == f.character) out_.print(warning.text, number(f.count));
      if (f.character == '`')
        out_.print("\n    Perhaps grave accent should be apostrope (') or quote (%c).", '"');
      break;
    case Rule::kStrayGreaterThan:
      out_.print("\n\n*** On %ld occassions, the > character is in the text instead of &gt;",
                 number(f.count));
      break;
    case Rule::kStrayAmpersand:
      out_.print("\n\n*** On %ld occasions, the & character is in the text instead of &amp;",
                 number(f.count));
      break;
    case Rule::kBlankLines:
      if (f.extra < 10) {
        out_.print("\n    Warning: On %ld occasions, there are %ld returns in a row.", number(f.count),
                   number(f.extra));
      } else {
        out_.print("\n    Warning: On %ld occasions, there are more than 9 returns in a row.",
                   number(f.count));
      }
      break;
    case Rule::kBlankLinesComparison:
      out_.print("\n    By way of comparison, on %ld occasions, there are single returns.", number(f.count));
      out_.print("\n    While there is nothing technically wrong with multiple returns,");
      out_.print("\n    they may be indications of a file which does not conform to the");
      out_.print("\n    ICADD/Texas standards.");
      break;
    case Rule::kUntaggedText:
      out_.print("\n\n*** Over 10 percent of text not enclosed in legal tags.");
      out_.print("\n    Fix the file with the /p option to turn untagged material");
      out_.print("\n    into <para> tags. Do this only if everything else is properly tagged.\n");
      break;
    case Rule::kUnknownTag:
      out_.print("\n");
      out_.print("*** Not legal ");
      out_.print("Tag ");
      out_.write(f.text);
      out_.print(" occurs %ld times", number(f.count));
      break;
    case Rule::kGlobalReplaceAdvice:
      out_.print("\n\n**** You can get rid of illegal tags by fixing the file");
      out_.print("\nusing the /g option. You probably will have to modify IMPROVE.RUL");
      out_.print("\nto change some tags and to strip out other tags. See the documentation");
      out_.print("\nfor further guidance.");
      break;
    case Rule::kByteOrderMarkAtStart:
      out_.print("\n    The byte order mark at the start of the file is dropped.");
      break;
    case Rule::kInvalidUtf8:
      out_.print("\n*** Ill-formed UTF-8 sequence %s found %ld Times, first at line %ld, position %ld",
                 hexBytes(f.text).c_str(), number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kUndefinedWindows1252:
      out_.print("\n*** Byte %s is undefined in Windows-1252, found %ld Times, first at line %ld, position %ld",
                 hexBytes(std::string(1, static_cast<char>(f.character))).c_str(), number(f.count),
                 number(at.line), number(at.position));
      break;
    case Rule::kInvalidUtf16:
      out_.print("\n*** Ill-formed UTF-16 sequence %s found %ld Times, first at line %ld, position %ld",
                 hexBytes(f.text).c_str(), number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kByteOrderMarkInside:
      out_.print("\n    Warning: a byte order mark (U+FEFF) inside the file is dropped %ld Times, first at line %ld, position %ld",
                 number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kNoEntity:
      out_.print("\n*** %s has no ICADD entity, used %ld Times, first at line %ld, position %ld",
                 codePointName(f.character).c_str(), number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kNumericReference:
      out_.print("\n*** Numeric character reference to %s used %ld Times, first at line %ld, position %ld",
                 codePointName(f.character).c_str(), number(f.count), number(at.line), number(at.position));
      break;
    case Rule::kRepairEndTagInserted:
    case Rule::kRepairStartTagInserted:
    case Rule::kRepairParagraphInserted:
    case Rule::kRepairItemContinued:
    case Rule::kRepairLineEndClosing:
    case Rule::kRepairEndTagDropped:
    case Rule::kRepairUnknownTagDropped:
    case Rule::kRepairAttributesStripped:
    case Rule::kRepairTagEmptied:
    case Rule::kRepairTextLost:
    case Rule::kRepairTagDeleted:
    case Rule::kRepairTextEscaped:
      break;
  }
}

}  // namespace icaddlint
