/*
 * Keeps track of which paired tags are open and, as each tag arrives, either reports a broken
 * pattern or writes a repair. A null run.target means a check run, which prints and counts errors;
 * otherwise the mending tags go to the target ahead of the tag being handled. A start tag passes
 * its checks before it is recorded as open, and an end tag is checked before its stack entry and
 * open mark are removed. At the end of the input, what is still open is reported or closed.
 */
#include "check/structure_checks.h"

#include "fix/tag_writer.h"

namespace icaddlint {

namespace {

const char* nameOf(TagCode startCode) { return TagTable[startCode].name; }
long at(const Run& run) { return static_cast<long>(run.scan.position); }

// A paired start tag opened while it is open already.
void checkStartedTwice(Run& run, TagCode s) {
  if (!run.openTags.isOpen(s)) return;
  run.openTags.popOpenTag();  // whatever is on top, not necessarily s
  if (run.target != nullptr) {
    writeEndTag(run, s);
    return;
  }
  run.report.print("\n*** Tag %s started at position %ld (line %i)", nameOf(s),
                   static_cast<long>(run.openTags.startPosition(s)), run.openTags.startLine(s));
  run.report.print(" and at position %ld (line %i)", at(run), run.scan.line);
  ++run.errorCount;
}

// A required container of 0 means none is needed, so the tag with code 0 cannot be named as a
// container.
void checkContainer(Run& run, TagCode s) {
  TagCode k = TagTable[s].requiredContainer;
  if (k == 0 || run.openTags.isOpen(k)) return;
  if (run.target != nullptr) {
    writeStartTag(run, k);  // no stack entry and no census count
    return;
  }
  run.report.print("\n*** Tag %s must be inside of tag %s at position %ld( line %i)", nameOf(s),
                   nameOf(k), at(run), run.scan.line);
  ++run.errorCount;
}

// Tags that share a nonzero zone exclude one another. A negative holder means the zone is free,
// and a tag that holds it already is left to checkStartedTwice.
void checkZone(Run& run, TagCode s) {
  int zone = TagTable[s].zone;
  if (zone == 0) return;
  TagCode h = run.openTags.zoneHolder(zone);
  if (h == s || h < 0) return;
  run.openTags.popOpenTag();
  if (run.target != nullptr) {
    writeEndTag(run, h);
    return;
  }
  run.report.print("\n*** Tag %s inside of tag %s at position %ld (line %i)", nameOf(s), nameOf(h),
                   at(run), run.scan.line);
  ++run.errorCount;
}

// The order matters. markOpen before checkStartedTwice would make every tag look opened twice, and
// claimZone before checkZone would hide the former holder. The tag's own text is written after the
// repairs, so an end tag for the holder H comes out before the new start tag.
void handlePairedStart(Run& run, TagCode s) {
  if (run.target != nullptr && !run.options.keepAttributes) run.tags.stripAttributes();
  checkStartedTwice(run, s);
  checkContainer(run, s);
  checkZone(run, s);
  run.openTags.claimZone(s);
  run.openTags.markOpen(s, run.scan.position, run.scan.line);
  if (run.target != nullptr) writeTagTextCopy(run);
  run.openTags.pushOpenTag(s);
}

// The end tag's start tag is not open: reported, or dropped from the target.
bool checkStarted(Run& run, TagCode s) {
  if (run.openTags.isOpen(s)) return true;
  if (run.target != nullptr) return false;
  run.report.print("\n*** Tag %s not started, yet ends at position %ld (line %i)", nameOf(s),
                   at(run), run.scan.line);
  ++run.errorCount;
  return true;
}

// A container ended while one of its members is the innermost open tag.
void checkMemberOnTop(Run& run, TagCode s) {
  TagCode t = run.openTags.topOpenTag();
  // Without the test for 0, ending tag 0 would match any top tag that needs no container.
  if (TagTable[t].requiredContainer != s || s == 0) return;
  if (run.target != nullptr) {
    // With container C and member M open, the end of C pops M here and writes its end tag, so the
    // caller's own pop then gives C. A check run leaves M on the stack, and the caller notes the
    // mismatch as well.
    run.openTags.popOpenTag();
    writeEndTag(run, t);
    return;
  }
  run.report.print("\n***Need to end tag %s before you end tag %s in position %ld (line %i)",
                   nameOf(t), nameOf(s), at(run), run.scan.line);
  ++run.errorCount;
}

void handlePairedEnd(Run& run, TagCode s) {
  bool fixing = run.target != nullptr;
  if (fixing && !run.options.keepAttributes) run.tags.stripAttributes();
  bool keepEndTag = checkStarted(run, s);
  checkMemberOnTop(run, s);
  TagCode p = run.openTags.popOpenTag();
  if (!fixing && p != s) run.interlaces.note(p, s, run.scan.position, run.scan.line);
  if (fixing) {
    // A mismatch is mended only if entries remain below the popped one and the end tag has not
    // been dropped already; repairMismatch then decides whether it is written.
    if (p != s && run.openTags.stackDepth() > 0 && keepEndTag) keepEndTag = repairMismatch(run, p, s);
    if (keepEndTag) writeEndTagAsRead(run);
  }
  run.openTags.releaseZone(s);
  run.openTags.markClosed(s);
  run.tags.clearImplicitEndTag();
}

}  // namespace

void handleTagEvent(Run& run, TagCode code) {
  if (isStartCode(code)) {
    if (isPaired(code)) {
      handlePairedStart(run, code);
    } else if (run.target != nullptr) {
      writeTagTextCopy(run);  // unpaired tags keep their attributes
    }
  } else if (isEndCode(code)) {
    TagCode s = code - kEndTagOffset;
    if (isPaired(s)) {
      handlePairedEnd(run, s);
    } else if (run.target != nullptr) {
      writeTagTextCopy(run);
    }
  }
  // Unknown tags only count in the census; the fixer drops them.
  run.openTags.recomputeAnyTagOpen();
}

void handleEndOfInput(Run& run) {
  if (run.target != nullptr) {
    closeOpenTagsAtEnd(run);
    return;
  }
  // Goes by tag code, not by order of opening, and reports a code once however often it was
  // started.
  for (TagCode s = 0; s < kTagCount; ++s) {
    if (!run.openTags.isOpen(s) || !isPaired(s)) continue;
    run.report.print("\n*** Tag %s Started at position %ld (line %i) but never finished", nameOf(s),
                     static_cast<long>(run.openTags.startPosition(s)), run.openTags.startLine(s));
    ++run.errorCount;
  }
}

}  // namespace icaddlint
