/*
 * Turns character counts already gathered in the object into the character-usage section of a
 * report, leaving the counts unchanged. One entry point runs the parts in a fixed order, and each
 * prints only when its own counts call for it, so an ordinary file yields little beyond the
 * heading. Findings that count as errors are added to the caller's errorCount. Leftovers of other
 * markup and runs of returns are mere warnings, so their writers are not given that counter.
 */
#include "report/char_stats.h"

namespace icaddlint {

namespace {

// Form feed and escape each draw an explanation and a second error on top of the ordinary
// control-character error, while the end-of-file mark is passed over.
constexpr int kFormFeed = 12;
constexpr int kEscape = 27;
constexpr int kDosEndOfFile = 26;
// Lines shorter than this were most likely broken by soft returns.
constexpr int64_t kShortLine = 90;

// Tabs, line ends and the DOS end-of-file mark belong in a plain text file.
bool isPlainTextControl(int code) {
  return code == '\t' || code == '\n' || code == '\r' || code == kDosEndOfFile;
}

// The high characters that word processors on the Macintosh leave behind.
bool isMacintoshCharacter(int code) { return code == 202 || (code >= 209 && code <= 213); }

// The warning is itself the print format and receives one argument, the count as a long, so each
// entry must hold exactly one %ld.
struct WarnedCharacter {
  int code;
  const char* warning;
};

// Characters that rarely stand in plain text but often remain of other markup.
constexpr WarnedCharacter kWarnedCharacters[] = {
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

}  // namespace

// No call depends on an earlier one, since they read the counters and only add to errorCount;
// their order just fixes the layout.
void CharStats::write(OutputStream& report, int32_t& errorCount) const {
  report.print("\n\n---------------     Character Usage     ---------------");
  writeLineLength(report, errorCount);
  writeBadFile(report, errorCount);
  writeControlCharacters(report, errorCount);
  writeHighCharacters(report, errorCount);
  writeMarkupResidue(report);
  writeEntityMisses(report, errorCount);
  report.print("\n");
  writeReturnRuns(report);
  writeUntaggedText(report, errorCount);
}

// Judges the file by its longest line: 90 or more passes silently, 1 to 89 is put down to soft
// returns, and 0 to a lack of line feeds. Either report adds one error.
void CharStats::writeLineLength(OutputStream& report, int32_t& errorCount) const {
  if (maxLineNonBlank_ >= kShortLine) return;
  if (maxLineNonBlank_ != 0) {
    report.print("\n\n*** Maximum line length of %ld", static_cast<long>(maxLineNonBlank_));
    report.print("\n    This file probably contains soft carriage returns.");
    report.print("\n    Fix the file using the /c option to strip off soft returns.\n");
  } else {
    report.print("\n\n*** No line feeds in the file");
    report.print("\n    This is probably a Macintosh file.");
    report.print("\n    Fix the file using the /m option to change it from Mac to PC.\n");
  }
  ++errorCount;
}

// However high the count, the file gets a single error for it.
void CharStats::writeBadFile(OutputStream& report, int32_t& errorCount) const {
  if (overlongTagCount_ == 0) return;
  report.print("\n\n***** Bad File -- %i Start tag (<) characters without end tag (>) characters",
               overlongTagCount_);
  ++errorCount;
}

// Covers codes 0 to 31. Each code found adds one error whatever its count, and a form feed or an
// escape adds another, so 3 form feeds and 1 escape raise errorCount by 4.
void CharStats::writeControlCharacters(OutputStream& report, int32_t& errorCount) const {
  for (int code = 0; code < ' '; ++code) {
    if (isPlainTextControl(code) || charCount_[code] == 0) continue;
    // Adding '@' (64) to a control code gives the letter of its control key: 12 + 64 = 76, printed
    // as L.
    report.print("\n*** Control-%c used %ld Times, first at line %i, position %ld", code + '@',
                 static_cast<long>(charCount_[code]), firstLine_[code],
                 static_cast<long>(firstPosition_[code]));
    ++errorCount;
    if (code == kFormFeed) {
      report.print("\n*** Control-L is form feed.");
      report.print("\n    This file is probably a print image file. Unacceptable");
      ++errorCount;
    }
    if (code == kEscape) {
      report.print(
          "\n*** Character <esc> is the escape character.\n   This file is probably a print image "
          "file. Unacceptable ***");
      ++errorCount;
    }
  }
}

// Starts at 127, just past the tilde, so the delete character is included. Each code found adds
// one error; the Macintosh hint adds none of its own. Code 209 gets the hint, 208 does not.
void CharStats::writeHighCharacters(OutputStream& report, int32_t& errorCount) const {
  for (int code = '~' + 1; code < kCodes; ++code) {
    if (charCount_[code] == 0) continue;
    report.print("\n*** Character %i (%c) used %ld Times, first at line %i, position %ld", code, code,
                 static_cast<long>(charCount_[code]), firstLine_[code],
                 static_cast<long>(firstPosition_[code]));
    ++errorCount;
    if (isMacintoshCharacter(code)) {
      report.print("\n    Character %i is used in Macintosh files, fix with the /m option.", code);
    }
  }
}

void CharStats::writeMarkupResidue(OutputStream& report) const {
  bool any = false;
  // A first sweep finds out whether anything will be listed, because the introduction must come
  // before the first warning and is left out when there is none.
  for (const WarnedCharacter& warned : kWarnedCharacters) any = any || charCount_[warned.code] != 0;
  if (!any) return;
  report.print("\n\nThis file contains some characters that do not usually appear in standard text.");
  report.print("\nThese characters may be the residue of previous markup. Check them carefully");
  report.print("\nto see if the characters are legal contents or are inapproppriate markup.");
  for (const WarnedCharacter& warned : kWarnedCharacters) {
    long count = static_cast<long>(charCount_[warned.code]);
    if (count == 0) continue;
    report.print(warned.warning, count);
    if (warned.code == '`') {
      report.print("\n    Perhaps grave accent should be apostrope (') or quote (%c).", '"');
    }
  }
}

// A ">" or an "&" standing as text where its entity belongs.
void CharStats::writeEntityMisses(OutputStream& report, int32_t& errorCount) const {
  // The two misses are independent and each adds one error whatever its count, so a call adds 0, 1
  // or 2.
  if (strayCloseCount_ != 0) {
    report.print("\n\n*** On %ld occassions, the > character is in the text instead of &gt;",
                 static_cast<long>(strayCloseCount_));
    ++errorCount;
  }
  if (ampSpaceCount_ != 0) {
    report.print("\n\n*** On %ld occasions, the & character is in the text instead of &amp;",
                 static_cast<long>(ampSpaceCount_));
    ++errorCount;
  }
}

void CharStats::writeReturnRuns(OutputStream& report) const {
  bool any = false;
  // Lengths from 2 to kLongRun - 1 get a line each; the entry at kLongRun is reported after them
  // as one group of longer runs.
  for (int n = 2; n < kLongRun; ++n) {
    if (returnRuns_[n] == 0) continue;
    report.print("\n    Warning: On %i occasions, there are %i returns in a row.", returnRuns_[n], n);
    any = true;
  }
  if (returnRuns_[kLongRun] != 0) {
    report.print("\n    Warning: On %i occasions, there are more than 9 returns in a row.",
                 returnRuns_[kLongRun]);
    any = true;
  }
  // Single returns serve only as a yardstick, so a file without longer runs gets neither their
  // count nor the advice.
  if (!any) return;
  report.print("\n    By way of comparison, on %i occasions, there are single returns.", returnRuns_[1]);
  report.print("\n    While there is nothing technically wrong with multiple returns,");
  report.print("\n    they may be indications of a file which does not conform to the");
  report.print("\n    ICADD/Texas standards.");
}

void CharStats::writeUntaggedText(OutputStream& report, int32_t& errorCount) const {
  // Multiplying avoids a division by zero when nothing is enclosed. The measure is the enclosed
  // count, not the total: with 100 enclosed, 10 outside pass (100 > 100 is false) and 11 are an
  // error (110 > 100).
  if (10 * notEnclosedCount_ > enclosedCount_) {
    report.print("\n\n*** Over 10 percent of text not enclosed in legal tags.");
    report.print("\n    Fix the file with the /p option to turn untagged material");
    report.print("\n    into <para> tags. Do this only if everything else is properly tagged.\n");
    ++errorCount;
  }
  // Below the limit the two figures are still printed, as information, if anything stood outside
  // tags.
  if (notEnclosedCount_ == 0) return;
  report.print("\n\n %ld characters are not enclosed in tags", static_cast<long>(notEnclosedCount_));
  report.print("\n %ld characters are enclosed in tags", static_cast<long>(enclosedCount_));
}

}  // namespace icaddlint
