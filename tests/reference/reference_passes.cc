/*
 * Drives both reading passes by feeding characters into one shared PassContext: text goes to the
 * text checks, and tag characters go to the tag reader until a '>' completes the tag or its buffer
 * fills. The first pass runs the tag rules and gathers statistics. The second rewinds the same
 * reader and checks only how paired tags nest, so it has to follow the first: it does nothing if
 * classic errors were found or a repair is being made.
 */
#include "reference/reference_passes.h"

namespace icaddlint::reference {

namespace {

int followTagPath(PassContext& run, int c) {
  // The call also gets the reader and may return a different character from the one passed in, so
  // its result replaces c here and in firstPass.
  c = run.tags.addTagCharacter(c, run.reader, run.fixing());
  run.scan.skipped += run.tags.lastSkip();
  run.scan.current = c;
  if (c != '>') return c;
  TagCode code = run.tags.lookUpTagCode(run.openTags.topOpenTag());
  run.scan.insideTag = false;
  run.census.add(code);
  if (run.occurrences != nullptr && isUnknownCode(code))
    run.occurrences->note(Rule::kUnknownTag, code, run.scan.place());
  run.tags.settleAttributeStart();
  run.patterns.handleTagByEveryRule(code);
  return c;
}

void checkOverflow(PassContext& run) {
  if (run.tags.tagLength() != TagReader::kTagBufferLimit) return;
  Finding finding{Rule::kUnterminatedTag};
  const int* text = run.tags.tagBuffer();
  for (int i = 0; i < TagReader::kTagBufferLimit; ++i) finding.text.push_back(static_cast<char>(text[i]));
  finding.place = run.scan.place();
  run.findings.add(finding);
  run.stats.countOverlongTag();
  if (run.repair != nullptr) run.repair->tagGivenUp();
  // What follows now counts as text until the next '<', so an unterminated tag gives one finding,
  // and a late '>' is counted as a stray close.
  run.scan.insideTag = false;
}

// The pop happens even on a mismatch. For paired tags A and B, the sequence A, B, end A, end B
// gives two findings: first B popped where A was ended, then A where B was.
void handleNesting(PassContext& run, TagCode code) {
  if (isStartCode(code)) {
    if (isPaired(code)) run.openTags.pushOpenTag(code);
    return;
  }
  if (!isEndCode(code) || !isPaired(code - kEndTagOffset)) return;
  TagCode s = code - kEndTagOffset;
  TagCode p = run.openTags.popOpenTag();
  if (p == s) return;
  Finding finding{Rule::kTagsInterlaced};
  finding.tag = p;
  finding.other = s;
  finding.place = run.scan.place();
  run.findings.add(finding);
}

}  // namespace

void firstPass(PassContext& run) {
  ScanState& scan = run.scan;
  for (int c = run.reader.readCharacter(); c != CharReader::kEnd; c = run.reader.readCharacter()) {
    scan.current = c;
    ++scan.position;
    // This test comes before the tag path clears insideTag, so the '>' that ends a tag is not
    // counted as stray.
    if (c == '>' && !scan.insideTag) run.stats.countStrayClose(scan.position, scan.line, scan.index());
    if (c == '\n') ++scan.line;
    // A '<' inside an unfinished tag is taken too: the start is recorded anew, and the '<' itself
    // then goes down the tag path.
    if (c == '<') {
      scan.insideTag = true;
      scan.tagStart = scan.position;
      scan.tagStartIndex = scan.index();
      run.tags.startTagText();
    }
    if (!scan.insideTag) {
      if (c > ' ') run.patterns.textRead();
      if (run.repair != nullptr) run.repair->followTextPath(c);
    } else {
      c = followTagPath(run, c);
      checkOverflow(run);
    }
    // By now c may have been replaced, and insideTag is already false for the '>' that completed a
    // tag.
    run.stats.gather(c, scan.insideTag, run.openTags.anyTagOpen(), scan.line, scan.position, scan.index());
  }
}

void secondPass(PassContext& run) {
  if (run.findings.classicErrors() != 0 || run.fixing()) return;
  run.reader.rewind();
  run.findings.milestone(Milestone::kSecondPass);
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
    scan.skipped += run.tags.lastSkip();
    if (c == '>') {
      TagCode code = run.tags.lookUpTagCode(run.openTags.topOpenTag());
      scan.insideTag = false;
      handleNesting(run, code);
    } else if (run.tags.tagLength() == TagReader::kTagBufferLimit) {
      // The tag is given up without a finding here; checkOverflow reports it in the first pass.
      scan.insideTag = false;
    }
  }
}

}  // namespace icaddlint::reference
