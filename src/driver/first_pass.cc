#include "driver/first_pass.h"

#include "check/structure_checks.h"
#include "fix/text_path.h"

namespace icaddlint {

namespace {

// Adds c to the tag being collected; a completed tag is recognised, counted
// and handled. Gives back the character the pass goes on with.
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

// A tag that has grown to the limit without its '>' is given up.
void checkOverflow(Run& run) {
  if (run.tags.tagLength() != TagReader::kTagBufferLimit) return;
  run.report.print("\nUnmatched Command:\n");
  const int* text = run.tags.tagBuffer();
  for (int i = 0; i < TagReader::kTagBufferLimit; ++i) run.report.print("%c", text[i]);
  run.stats.countOverlongTag();
  run.scan.insideTag = false;
}

}  // namespace

void runFirstPass(Run& run) {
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

}  // namespace icaddlint
