#include "scan/first_pass.h"

#include <algorithm>
#include <span>

#include "encoding/utf8_lead.h"
#include "scan/plain_run.h"

namespace icaddlint {

namespace {

// In a fix run a plain run goes to the target as it is scanned, in pieces
// that fit the target's buffer, after what the text path inserts first.
PlainRun copyPlainRun(Repairer& repair, const Place& first, const unsigned char* begin,
                      const unsigned char* end) {
  repair.prepareForPrintable(first);
  OutputStream& target = repair.target();
  PlainRun plain{begin, 0};
  for (;;) {
    std::span<char> space = target.freeSpace();
    const unsigned char* pieceEnd =
        plain.end + std::min(static_cast<std::size_t>(end - plain.end), space.size());
    PlainRun piece = scanPlainRun(plain.end, pieceEnd, space.data());
    target.takeFilled(static_cast<std::size_t>(piece.end - plain.end));
    plain = {piece.end, plain.blanks + piece.blanks};
    if (piece.end != pieceEnd || pieceEnd == end) return plain;
  }
}

// In a check run a plain run goes on over two kinds of special bytes that
// need no more than counting: an "&" that neither a blank (an error of its
// own) nor a "#" (which may begin a reference the reader notes) follows,
// and, read as bytes, a well-formed character of two bytes of UTF-8, whose
// bytes' own counts are kept as they are met. Text of today's files holds
// them every few words: they would otherwise end the run each time.
PlainRun scanCheckedRun(PassContext& run, const unsigned char* begin, const unsigned char* end) {
  PlainRun plain = scanTextRun(begin, end);
  if (end - plain.end < 2 || !isTwoByteLead(*plain.end)) return plain;
  if (run.occurrences != nullptr || !run.reader.takesPairsInBulk()) return plain;
  // From the first pair on, the pairs of bytes met before are counted by the
  // scan itself; one with a byte not met yet is taken here, where its first
  // place is noted.
  HighPairs pairs{run.stats.characterCounts(), 0};
  for (;;) {
    const unsigned char* p = plain.end;
    if (end - p < 2 || !isTwoByteLead(*p) || !isContinuationByte(p[1])) break;
    run.reader.pairTakenInBulk(p);
    const int64_t position = run.scan.position + (p - begin) + 1;
    const int64_t index = position + run.scan.skipped;
    run.stats.gatherHighInRun(p[0], run.scan.line, position, index);
    run.stats.gatherHighInRun(p[1], run.scan.line, position + 1, index + 1);
    PlainRun piece = scanTextRun(p + 2, end, &pairs);
    plain = {piece.end, plain.blanks + piece.blanks};
  }
  run.reader.pairsTakenInBulk(pairs.taken);
  return plain;
}

// Blanks and visible characters outside a tag change the state alike: the
// statistics only count them and the target receives them as they are,
// after whatever the text path inserts before the first of them. They are
// taken together from what the reader has read ahead.
void takePlainRun(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.plainBufferEnd();
  if (begin == end) return;
  PlainRun plain{begin, 0};
  if (run.repair != nullptr) {
    if (isSpecialByte(*begin)) return;
    plain = copyPlainRun(*run.repair, run.scan.place(1), begin, end);
  } else {
    if (isSpecialByte(*begin) && *begin != '&' && !isTwoByteLead(*begin)) return;
    plain = scanCheckedRun(run, begin, end);
    if (plain.end == begin) return;
  }
  auto length = static_cast<int32_t>(plain.end - begin);
  if (run.repair != nullptr && length > plain.blanks) run.repair->wroteText();
  run.reader.consume(plain.end);
  run.scan.position += length;
  run.scan.current = plain.end[-1];
  run.stats.gatherPlainRun(length - plain.blanks, run.openTags.anyTagOpen(), plain.end[-1]);
}

// Inside a tag, the characters of its name that are neither blank nor
// special are only collected; they are taken together, short of the length
// at which a tag is given up, so that the limit is still met one at a time.
void takeTagRun(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  std::size_t room = static_cast<std::size_t>(TagReader::kTagBufferLimit - 1 - run.tags.tagLength());
  const unsigned char* end =
      begin + std::min(room, static_cast<std::size_t>(run.reader.plainBufferEnd() - begin));
  const unsigned char* p = begin;
  while (p != end && !kNameEnds[*p]) ++p;
  if (p == begin) return;
  run.reader.consume(p);
  run.tags.addPlainCharacters(begin, p, run.fixing());
  run.scan.position += p - begin;
  run.scan.current = p[-1];
  run.stats.gatherTagRun(p[-1]);
}

// The tag text is complete and recognised: counted and handled.
void finishTag(PassContext& run, TagCode code) {
  run.scan.insideTag = false;
  run.census.add(code);
  if (run.occurrences != nullptr && isUnknownCode(code))
    run.occurrences->note(Rule::kUnknownTag, code, run.scan.place());
  run.tags.settleAttributeStart();
  run.patterns.handleTag(code);
}

void completeTag(PassContext& run) { finishTag(run, run.tags.lookUpTagCode(run.openTags.topOpenTag())); }

// Adds c to the tag being collected; a completed tag is recognised, counted
// and handled. Gives back the character the pass goes on with.
int followTagPath(PassContext& run, int c) {
  c = run.tags.addTagCharacter(c, run.reader, run.fixing());
  run.scan.skipped += run.tags.lastSkip();
  run.scan.current = c;
  if (c == '>') completeTag(run);
  return c;
}

// A tag that has grown to the limit without its '>' is given up.
void checkOverflow(PassContext& run) {
  if (run.tags.tagLength() != TagReader::kTagBufferLimit) return;
  Finding finding{Rule::kUnterminatedTag};
  const int* text = run.tags.tagBuffer();
  for (int i = 0; i < TagReader::kTagBufferLimit; ++i) finding.text += static_cast<char>(text[i]);
  finding.place = run.scan.place();
  run.findings.add(finding);
  run.stats.countOverlongTag();
  if (run.repair != nullptr) run.repair->tagGivenUp();
  run.scan.insideTag = false;
}

// Every step of the pass for one character; gives back the character as
// the statistics saw it.
int takeCharacter(PassContext& run, int c) {
  ScanState& scan = run.scan;
  scan.current = c;
  ++scan.position;
  if (c == '>' && !scan.insideTag) run.stats.countStrayClose(scan.position, scan.line, scan.index());
  if (c == '\n') ++scan.line;
  if (c == '<') {
    scan.insideTag = true;
    scan.tagStart = scan.position;
    scan.tagStartIndex = scan.index();
    run.tags.startTagText();
  }
  if (!scan.insideTag) {
    if (run.repair != nullptr) run.repair->followTextPath(c);
  } else {
    c = followTagPath(run, c);
    checkOverflow(run);
  }
  run.stats.gather(c, scan.insideTag, run.openTags.anyTagOpen(), scan.line, scan.position, scan.index());
  return c;
}

// Whether the bytes after a character may be taken as a plain run: outside
// a tag, and not a blank after an "&", which is an error of its own (an
// entity's name, though, is taken as a run).
bool plainRunMayFollow(const PassContext& run, int c) {
  if (run.scan.insideTag) return false;
  if (c != '&') return true;
  const unsigned char* next = run.reader.buffered();
  return next != run.reader.plainBufferEnd() && *next != ' ';
}

// Most tags are a '<', a name of plain characters and a '>' within what the
// reader has read ahead: such a tag is taken whole. Of its characters only
// the '>' that completes it is seen by the statistics, as it is the only one
// they would do anything with.
bool takeSimpleTag(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.plainBufferEnd();
  const unsigned char* p = simpleTagEnd(begin, end, TagReader::kTagBufferLimit - 1);
  if (p == nullptr) return false;
  run.reader.consume(p);
  run.scan.tagStart = run.scan.position + 1;
  run.scan.tagStartIndex = run.scan.index() + 1;
  run.scan.position += p - begin;
  run.scan.current = '>';
  run.tags.startTagText();
  finishTag(run, run.tags.takeWholeTag(begin, p, end, run.fixing(), run.openTags.topOpenTag()));
  run.stats.gather('>', false, run.openTags.anyTagOpen(), run.scan.line, run.scan.position, run.scan.index());
  return true;
}

}  // namespace

void runFirstPass(PassContext& run) {
  CharReader& reader = run.reader;
  if (reader.translates()) {
    // Translated characters come one at a time.
    for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
      takeCharacter(run, c);
    return;
  }
  for (;;) {
    if (!run.scan.insideTag && takeSimpleTag(run)) {
      takePlainRun(run);
      continue;
    }
    int c = reader.readCharacter();
    if (c == CharReader::kEnd) return;
    c = takeCharacter(run, c);
    if (run.scan.insideTag) {
      takeTagRun(run);
    } else if (plainRunMayFollow(run, c)) {
      takePlainRun(run);
    }
  }
}

}  // namespace icaddlint
