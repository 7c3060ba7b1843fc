#include "reference/reference_passes.h"

#include "check/structure_checks.h"
#include "fix/text_path.h"

namespace icaddlint::reference {

namespace {

int followTagPath(Run& run, int c) {
  c = run.tags.addTagCharacter(c, run.reader, run.options.fixMode);
  run.scan.current = c;
  if (c != '>') return c;
  TagCode code = run.tags.lookUpTagCode(run.openTags);
  run.scan.insideTag = false;
  run.census.add(code);
  run.tags.settleAttributeStart();
  handleTagEvent(run, code);
  return c;
}

void checkOverflow(Run& run) {
  if (run.tags.tagLength() != TagReader::kTagBufferLimit) return;
  run.report.print("\nUnmatched Command:\n");
  const int* text = run.tags.tagBuffer();
  for (int i = 0; i < TagReader::kTagBufferLimit; ++i) run.report.print("%c", text[i]);
  run.stats.countOverlongTag();
  run.scan.insideTag = false;
}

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

}  // namespace

void firstPass(Run& run) {
  ScanState& scan = run.scan;
  for (int c = run.reader.readCharacter(); c != CharReader::kEnd; c = run.reader.readCharacter()) {
    scan.current = c;
    ++scan.position;
    if (c == '>' && !scan.insideTag) run.stats.countStrayClose();
    if (c == '\n') ++scan.line;
    if (c == '<') {
      scan.insideTag = true;
      run.tags.startTagText();
    }
    if (!scan.insideTag) {
      if (run.options.fixMode) followTextPath(run, c);
    } else {
      c = followTagPath(run, c);
      checkOverflow(run);
    }
    run.stats.gather(c, scan.insideTag, run.openTags.anyTagOpen(), scan.line, scan.position);
  }
}

void secondPass(Run& run) {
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
    if (!scan.insideTag) continue;
    c = run.tags.addTagCharacter(c, run.reader, false);
    if (c == '>') {
      TagCode code = run.tags.lookUpTagCode(run.openTags);
      scan.insideTag = false;
      handleNesting(run, code);
    } else if (run.tags.tagLength() == TagReader::kTagBufferLimit) {
      scan.insideTag = false;
    }
  }
}

}  // namespace icaddlint::reference
