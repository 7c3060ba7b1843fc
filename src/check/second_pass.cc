/*
 * Reads the input of a check run again to find tags that close in the wrong order, and makes the
 * closing checks on the whole run. Each tag is gathered character by character, looked up, and
 * then pushed on or popped from the open-tag stack in the shared Run. Both entry points add to the
 * same errorCount, so the total printed by runClosingChecks has the interlaced tags in it only if
 * the second pass ran before.
 */
#include "check/second_pass.h"

namespace icaddlint {

namespace {

// An end tag pops the top entry whether or not it matches. With A and B open in that order, the
// end of A pops B and the end of B pops A, so one crossing gives two reports.
void handleNesting(Run& run, TagCode code) {
  if (isStartCode(code)) {
    if (isPaired(code)) run.openTags.pushOpenTag(code);
    return;
  }
  if (!isEndCode(code) || !isPaired(code - kEndTagOffset)) return;
  TagCode s = code - kEndTagOffset;
  TagCode p = run.openTags.popOpenTag();
  if (p == s) return;
  run.report.print("\n*** Tags %s and %s Interlaced at position %ld (lines %i)", TagTable[p].name,
                   TagTable[s].name, static_cast<long>(run.scan.position), run.scan.line);
  ++run.errorCount;
}

// Outside a tag only a line feed and a "<" matter to this pass: the bytes
// up to the next of them are counted together.
void skipText(Run& run) {
  const unsigned char* p = run.reader.buffered();
  const unsigned char* end = run.reader.bufferEnd();
  const unsigned char* begin = p;
  int32_t lines = 0;
  // Stops before the "<", which the main loop must still read to enter the tag. For "ab\ncd<" the
  // position grows by 5 and the line by 1.
  for (; p != end && *p != '<'; ++p) lines += *p == '\n';
  run.reader.consume(p);
  run.scan.position += p - begin;
  run.scan.line += lines;
}

}  // namespace

void runSecondPass(Run& run) {
  if (run.errorCount != 0 || run.options.fixMode) return;
  run.reader.rewind();
  run.report.print("\n\n--------------- Making a Second Pass   --------------");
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
      // Buffered bytes can stand for characters only when the reader does not translate; otherwise
      // each one has to come through readCharacter.
      if (!run.reader.translates()) skipText(run);
      continue;
    }
    c = run.tags.addTagCharacter(c, run.reader, false);
    if (c == '>') {
      TagCode code = run.tags.lookUpTagCode(run.openTags);
      scan.insideTag = false;
      handleNesting(run, code);
    } else if (run.tags.tagLength() == TagReader::kTagBufferLimit) {
      scan.insideTag = false;  // the first pass has reported it
    }
  }
}

void runClosingChecks(Run& run) {
  if (run.census.count(0) == 0) {
    run.report.print("\n*** No Paragraph Tags <para> -- Highly Unlikely");
    run.report.print("\n    You may need to use the /p option to put in paragraph tags.");
    ++run.errorCount;
  }
  constexpr int kHeadingLevels = 6;
  // Adding the level to this code works only while the six heading tags have consecutive codes.
  TagCode h1 = run.tags.recognizeText("<h1>", run.openTags);
  int32_t headings = 0;
  for (int level = 0; level < kHeadingLevels; ++level) headings += run.census.count(h1 + level);
  if (headings == 0) {
    run.report.print("\n*** No Heading Tags <h1> <h2> <h3> etc. -- Highly Unlikely");
    ++run.errorCount;
  }
  run.report.print("\n\nTotal Tag Pattern Errors Located: %i", run.errorCount);
  if (run.errorCount != 0)
    run.report.print("\n\nTag Pattern Errors can be repaired by the /f fix option");
}

}  // namespace icaddlint
