/*
 * Turns the character, line and markup counts of a text into findings, and logs single occurrences
 * as they are met. During reading, noteOccurrence and SourceEventTally::take put places into the
 * log; afterwards emitFindings walks the counters in a fixed order and attaches what the log
 * holds. The emitting code works without a log, giving counts and, where a first place was stored,
 * that place. The counters are only read here, except for those of the tally, which take updates
 * itself.
 */
#include "findings/char_stats.h"

#include <string_view>

namespace icaddlint {

namespace {

constexpr int kFormFeed = 12;
constexpr int kEscape = 27;
constexpr int kDosEndOfFile = 26;
// Lines shorter than this were most likely broken by soft returns.
constexpr int64_t kShortLine = 90;

// Tabs, line ends and the DOS end-of-file mark belong in a plain text file.
bool isPlainTextControl(int code) {
  // Both noteOccurrence and emitControlCharacters ask this, so the characters logged and the
  // characters reported stay the same set.
  return code == '\t' || code == '\n' || code == '\r' || code == kDosEndOfFile;
}

// The high characters that word processors on the Macintosh leave behind.
bool isMacintoshCharacter(int code) { return code == 202 || (code >= 209 && code <= 213); }

}  // namespace

void CharStats::noteOccurrence(int c, const Place& place) {
  // An ampersand is known to be stray only once the space after it arrives, so previousChar_ must
  // still hold the character before c. The place is moved back by one: with the space at position
  // 41, the finding points at 40. log_ must be set here.
  if (previousChar_ == '&' && c == ' ') {
    log_->note(Rule::kStrayAmpersand, '&',
               Place::at(place.position - 1, place.line, place.streamIndex() - 1));
  }
  if (c < ' ') {
    // The bounds are the printable range, 32 to 126, so 127 falls in the high-bit branch below.
    if (!isPlainTextControl(c)) log_->note(Rule::kControlCharacter, c, place);
  } else if (c > '~') {
    log_->note(Rule::kHighBitCharacter, c, place);
  } else if (isResidue(c)) {
    log_->note(Rule::kMarkupResidue, c, place);
  }
}

// A finding about one character's count, placed at its first occurrence.
Finding CharStats::counted(Rule rule, int code) const {
  // The emitters call this only for a code whose count is not zero, since otherwise there is no
  // first occurrence to point at. The code indexes the arrays directly and must be from 0 to
  // kCodes - 1.
  Finding finding{rule};
  finding.character = code;
  finding.count = charCount_[code];
  finding.place = Place::at(firstPosition_[code], firstLine_[code], firstIndex_[code]);
  if (log_ != nullptr) log_->attach(finding, code, charCount_[code]);
  return finding;
}

void CharStats::emitFindings(FindingSink& sink) const {
  emitLineLength(sink);
  if (overlongTagCount_ != 0) {
    Finding finding{Rule::kBadFile};
    finding.count = overlongTagCount_;
    sink.add(finding);
  }
  emitControlCharacters(sink);
  emitHighCharacters(sink);
  emitMarkupResidue(sink);
  emitEntityMisses(sink);
  sourceEvents_.emitFindings(sink);
  emitReturnRuns(sink);
  // Reported when the text outside tags is more than a tenth of the text inside, without dividing,
  // so an enclosed count of 0 needs no special case. With 1000 enclosed, 100 outside is accepted
  // and 101 is reported.
  if (10 * notEnclosedCount_ > enclosedCount_) {
    Finding finding{Rule::kUntaggedText};
    finding.count = notEnclosedCount_;
    finding.extra = enclosedCount_;
    sink.add(finding);
  }
}

void CharStats::emitLineLength(FindingSink& sink) const {
  // A longest line of 90 or more gives no finding, 1 to 89 gives kShortLines, and 0 gives
  // kNoLineFeeds.
  if (maxLineNonBlank_ >= kShortLine) return;
  Finding finding{maxLineNonBlank_ != 0 ? Rule::kShortLines : Rule::kNoLineFeeds};
  finding.count = maxLineNonBlank_;
  sink.add(finding);
}

void CharStats::emitControlCharacters(FindingSink& sink) const {
  for (int code = 0; code < ' '; ++code) {
    if (isPlainTextControl(code) || charCount_[code] == 0) continue;
    Finding finding = counted(Rule::kControlCharacter, code);
    sink.add(finding);
    // These two get a second, more specific finding after the general one, with the same count and
    // place.
    if (code == kFormFeed || code == kEscape) {
      Finding kind{code == kFormFeed ? Rule::kFormFeed : Rule::kEscapeCharacter};
      kind.character = code;
      kind.count = finding.count;
      kind.place = finding.place;
      sink.add(kind);
    }
  }
}

void CharStats::emitHighCharacters(FindingSink& sink) const {
  for (int code = '~' + 1; code < kCodes; ++code) {
    if (charCount_[code] == 0) continue;
    Finding finding = counted(Rule::kHighBitCharacter, code);
    sink.add(finding);
    if (isMacintoshCharacter(code)) {
      // This note comes on top of the high-bit finding, which already carries the count, so only
      // the character and place are set.
      Finding note{Rule::kMacintoshCharacter};
      note.character = code;
      note.place = finding.place;
      sink.add(note);
    }
  }
}

void CharStats::emitMarkupResidue(FindingSink& sink) const {
  for (const ResidueCharacter& residue : kResidueCharacters) {
    // The cast keeps the array index from being negative where char is signed.
    auto code = static_cast<unsigned char>(residue.code);
    if (charCount_[code] != 0) sink.add(counted(Rule::kMarkupResidue, code));
  }
}

// A ">" or an "&" standing as text where its entity belongs.
void CharStats::emitEntityMisses(FindingSink& sink) const {
  struct Miss {
    Rule rule;
    int64_t count;
    int code;
  };
  // These use their own counters, because a character total would not tell a stray "&" from one
  // that begins an entity. No first place is stored for them either, so it is taken from the log,
  // and without a log the finding has none.
  for (const Miss& miss : {Miss{Rule::kStrayGreaterThan, strayCloseCount_, '>'},
                           Miss{Rule::kStrayAmpersand, ampSpaceCount_, '&'}}) {
    if (miss.count == 0) continue;
    Finding finding{miss.rule};
    finding.character = miss.code;
    finding.count = miss.count;
    if (log_ != nullptr) {
      log_->attach(finding, miss.code, miss.count);
      if (!finding.occurrences.empty()) finding.place = finding.occurrences.front();
    }
    sink.add(finding);
  }
}

void CharStats::emitReturnRuns(FindingSink& sink) const {
  // Sent even when no run is reported. Runs of two or more follow, then the number of single
  // returns to compare them with: counts of 300, 5 and 0 for lengths 1, 2 and 3 give one finding
  // of 5 with extra 2, then a comparison of 300.
  sink.milestone(Milestone::kReturnRuns);
  bool any = false;
  for (int n = 2; n <= kLongRun; ++n) {
    if (returnRuns_[n] == 0) continue;
    Finding finding{Rule::kBlankLines};
    finding.count = returnRuns_[n];
    finding.extra = n;
    sink.add(finding);
    any = true;
  }
  if (!any) return;
  Finding comparison{Rule::kBlankLinesComparison};
  comparison.count = returnRuns_[1];
  sink.add(comparison);
}

namespace {

Rule ruleOf(SourceEvent::Kind kind) {
  switch (kind) {
    case SourceEvent::Kind::kByteOrderMarkAtStart:
      return Rule::kByteOrderMarkAtStart;
    case SourceEvent::Kind::kIllFormedUtf8:
      return Rule::kInvalidUtf8;
    case SourceEvent::Kind::kUndefinedByte:
      return Rule::kUndefinedWindows1252;
    case SourceEvent::Kind::kIllFormedUtf16:
      return Rule::kInvalidUtf16;
    case SourceEvent::Kind::kByteOrderMarkInside:
      return Rule::kByteOrderMarkInside;
    case SourceEvent::Kind::kNoEntity:
      return Rule::kNoEntity;
    case SourceEvent::Kind::kNumericReference:
      break;
  }
  // The numeric reference case leaves the switch to end here, so every path returns a rule.
  return Rule::kNumericReference;
}

// For these kinds the event's code holds packed bytes, not one character, and emitFindings must
// unpack it.
bool isSequence(SourceEvent::Kind kind) {
  return kind == SourceEvent::Kind::kIllFormedUtf8 || kind == SourceEvent::Kind::kIllFormedUtf16;
}

}  // namespace

void SourceEventTally::take(const SourceEvent& event) {
  Count& count = counts_[{event.kind, event.code}];
  // Counts are kept for each pair of kind and code. The old value is 0 only for the first such
  // event, so later ones raise the count but leave the first place alone.
  if (count.count++ == 0) {
    count.position = event.position;
    count.line = event.line;
    count.index = event.index;
  }
  // A mark at the start is counted but never logged, and emitFindings likewise gives it no place.
  if (log_ != nullptr && event.kind != SourceEvent::Kind::kByteOrderMarkAtStart) {
    log_->note(ruleOf(event.kind), static_cast<int32_t>(event.code),
               Place::at(event.position, event.line, event.index));
  }
}

void SourceEventTally::emitFindings(FindingSink& sink) const {
  for (const auto& [key, count] : counts_) {
    auto [kind, code] = key;
    Finding finding{ruleOf(kind)};
    finding.count = count.count;
    if (isSequence(kind)) {
      for (unsigned i = 0; i < packedLength(code); ++i)
        finding.text += static_cast<char>(packedByte(code, i));
    } else {
      finding.character = static_cast<int>(code);
    }
    if (kind != SourceEvent::Kind::kByteOrderMarkAtStart) {
      finding.place = Place::at(count.position, count.line, count.index);
      if (log_ != nullptr) log_->attach(finding, static_cast<int32_t>(code), count.count);
    }
    sink.add(finding);
  }
}

Statistics CharStats::statistics() const {
  Statistics statistics;
  statistics.longestLine = maxLineNonBlank_;
  statistics.enclosedCharacters = enclosedCount_;
  statistics.notEnclosedCharacters = notEnclosedCount_;
  statistics.strayGreaterThan = strayCloseCount_;
  statistics.strayAmpersand = ampSpaceCount_;
  statistics.unterminatedTags = overlongTagCount_;
  // Copies lengths 0 and 1 too, which get no kBlankLines finding. The bound is inclusive, so the
  // target needs kLongRun + 1 elements.
  for (int n = 0; n <= kLongRun; ++n) statistics.returnRuns[static_cast<std::size_t>(n)] = returnRuns_[n];
  return statistics;
}

}  // namespace icaddlint
