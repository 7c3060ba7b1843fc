#include "scan/second_pass.h"

#include <algorithm>
#include <cstring>

#include "scan/plain_run.h"

namespace icaddlint {

namespace {

void reportInterlace(PassContext& run, TagCode p, TagCode s, const Place& place) {
  Finding finding{Rule::kTagsInterlaced};
  finding.tag = p;
  finding.other = s;
  finding.place = place;
  run.findings.add(finding);
}

void handleNesting(PassContext& run, TagCode code) {
  if (isStartCode(code)) {
    if (isPaired(code)) run.openTags.pushOpenTag(code);
    return;
  }
  if (!isEndCode(code) || !isPaired(code - kEndTagOffset)) return;
  TagCode s = code - kEndTagOffset;
  TagCode p = run.openTags.popOpenTag();
  if (p != s) reportInterlace(run, p, s, run.scan.place());
}

// Outside a tag only a line feed and a "<" matter to this pass: the bytes
// up to the next "<" are counted together.
void skipText(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.bufferEnd();
  auto* next =
      static_cast<const unsigned char*>(std::memchr(begin, '<', static_cast<std::size_t>(end - begin)));
  if (next == nullptr) next = end;
  for (const unsigned char* p = begin;; ++p) {
    p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(next - p)));
    if (p == nullptr) break;
    ++run.scan.line;
  }
  run.reader.consume(next);
  run.scan.position += next - begin;
}

// Inside a tag, the characters that end neither the name nor a line are
// collected together, short of the length at which the tag is given up.
void collectName(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  std::size_t room = static_cast<std::size_t>(TagReader::kTagBufferLimit - 1 - run.tags.tagLength());
  const unsigned char* end = begin + std::min(room, static_cast<std::size_t>(run.reader.bufferEnd() - begin));
  const unsigned char* p = begin;
  while (p != end && *p != ' ' && *p != '<' && *p != '>' && *p != '\n') ++p;
  run.reader.consume(p);
  run.tags.addPlainCharacters(begin, p, false);
  run.scan.position += p - begin;
}

}  // namespace

namespace {

// Whether [begin, end) holds a character above the blank.
bool holdsText(const unsigned char* begin, const unsigned char* end) {
  for (const unsigned char* p = begin; p != end; ++p)
    if (*p > ' ') return true;
  return false;
}

// Reads the source again for its tags alone, handing each completed tag's
// code to onTag; with noteText, run.patterns hears of the text between them.
template <bool noteText, typename OnTag>
void readTags(PassContext& run, OnTag onTag) {
  ScanState& scan = run.scan;
  scan.reset();
  for (int c = run.reader.readCharacter(); c != CharReader::kEnd; c = run.reader.readCharacter()) {
    ++scan.position;
    if (c == '\n') ++scan.line;
    if (c == '<') {
      scan.insideTag = true;
      run.tags.startTagText();
    }
    if (!scan.insideTag) {
      bool text = c > ' ';
      if (!run.reader.translates()) {
        const unsigned char* begin = run.reader.buffered();
        skipText(run);
        if (noteText && !text) text = holdsText(begin, run.reader.buffered());
      }
      if (noteText && text) run.patterns.textRead();
      continue;
    }
    c = run.tags.addTagCharacter(c, run.reader, false);
    scan.skipped += run.tags.lastSkip();
    if (c == '>') {
      TagCode code = run.tags.lookUpTagCode(run.openTags.topOpenTag());
      scan.insideTag = false;
      onTag(code);
    } else if (run.tags.tagLength() == TagReader::kTagBufferLimit) {
      scan.insideTag = false;  // the first pass has reported it
    } else if (!run.reader.translates()) {
      collectName(run);
    }
  }
}

}  // namespace

void runSecondPass(PassContext& run) {
  if (run.findings.classicErrors() != 0 || run.fixing()) return;
  run.findings.milestone(Milestone::kSecondPass);
  if (run.interlaces.complete()) {
    for (const InterlaceLog::Interlace& found : run.interlaces.entries())
      reportInterlace(run, found.popped, found.ended, Place::at(found.position, found.line, found.index));
    return;
  }
  run.reader.rewind();
  readTags<false>(run, [&run](TagCode code) { handleNesting(run, code); });
}

namespace {

// The marking pass before a fix pass sees no line: the text up to the next
// "<" is skipped at once, and noted when it holds more than blanks.
void skipMarkedText(PassContext& run, int c) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.bufferEnd();
  auto* next =
      static_cast<const unsigned char*>(std::memchr(begin, '<', static_cast<std::size_t>(end - begin)));
  if (next == nullptr) next = end;
  run.reader.consume(next);
  run.scan.position += next - begin;
  if (c > ' ' || holdsText(begin, next)) run.patterns.textRead();
}

// A tag of a '<', a name of plain characters and a '>' within what the
// reader has read ahead is taken whole, as the first pass does.
bool takeMarkedTag(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.bufferEnd();
  const unsigned char* p = simpleTagEnd(begin, end, TagReader::kTagBufferLimit - 1);
  if (p == nullptr) return false;
  run.reader.consume(p);
  run.scan.position += p - begin;
  run.tags.startTagText();
  TagCode code = run.tags.takeWholeTag(begin, p, end, false, run.openTags.topOpenTag());
  run.patterns.handleTag(code);
  return true;
}

}  // namespace

// Only tags matter, and whether text stands between them: no line is
// counted, and whole tags and the text between them are taken at once.
// Through a classic table characters come one at a time, as in the second
// pass.
void runTagPatternPass(PassContext& run) {
  if (run.reader.translates()) {
    readTags<true>(run, [&run](TagCode code) { run.patterns.handleTag(code); });
    return;
  }
  ScanState& scan = run.scan;
  scan.reset();
  for (;;) {
    if (!scan.insideTag && takeMarkedTag(run)) continue;
    int c = run.reader.readCharacter();
    if (c == CharReader::kEnd) return;
    ++scan.position;
    if (c == '<') {
      scan.insideTag = true;
      run.tags.startTagText();
    }
    if (!scan.insideTag) {
      skipMarkedText(run, c);
      continue;
    }
    c = run.tags.addTagCharacter(c, run.reader, false);
    scan.skipped += run.tags.lastSkip();
    if (c == '>') {
      TagCode code = run.tags.lookUpTagCode(run.openTags.topOpenTag());
      scan.insideTag = false;
      run.patterns.handleTag(code);
    } else if (run.tags.tagLength() == TagReader::kTagBufferLimit) {
      scan.insideTag = false;
    } else {
      collectName(run);
    }
  }
}

void runClosingChecks(PassContext& run) {
  if (run.census.count(0) == 0) run.findings.add(Finding{Rule::kNoParagraphTags});
  constexpr int kHeadingLevels = 6;
  TagCode h1 = run.tags.recognizeText("<h1>", run.openTags.topOpenTag());
  int64_t headings = 0;
  for (int level = 0; level < kHeadingLevels; ++level) headings += run.census.count(h1 + level);
  if (headings == 0) run.findings.add(Finding{Rule::kNoHeadingTags});
  run.findings.milestone(Milestone::kPatternsDone);
  if (run.findings.classicErrors() != 0) run.findings.add(Finding{Rule::kFixAdvice});
}

}  // namespace icaddlint
