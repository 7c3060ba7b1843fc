#include "fix/text_path.h"

#include "fix/tag_writer.h"

namespace icaddlint {

namespace {

constexpr int kCarriageReturn = 13;
constexpr int kControlZ = 26;

// Closes the open tags innermost first, except that a list whose item last
// stood above it stays open while the item is closed.
void closeAtLineEnd(Run& run) {
  OpenTagState& openTags = run.openTags;
  while (openTags.stackDepth() > 0) {
    TagCode e = openTags.popOpenTag();
    int above = openTags.stackDepth() + 1;
    TagCode a = above < OpenTagState::kOpenTagStackCapacity ? openTags.slot(above) : 0;
    if (TagTable[a].requiredContainer == e && e != 0) {
      openTags.setStackDepth(openTags.stackDepth() + 1);
      return;
    }
    writeEndTag(run, e);
  }
}

void insertParagraph(Run& run) {
  writeStartTag(run, 0);
  run.census.add(0);
  run.openTags.pushOpenTag(0);
  run.openTags.setAnyTagOpen();
}

// The first printable character after a line end that closed an item opens
// an item of the same kind in the list kept open.
void continueItem(Run& run) {
  const OpenTagState& openTags = run.openTags;
  TagCode m = openTags.slot(1);
  TagCode container = openTags.slot(0);
  if (openTags.stackDepth() != 1 || TagTable[m].requiredContainer != container || container == 0)
    return;
  writeStartTag(run, m);
  run.census.add(m);
  run.openTags.pushOpenTag(m);
}

}  // namespace

void prepareForPrintable(Run& run) {
  if (!run.options.insertParagraphs) return;
  if (!run.openTags.anyTagOpen()) insertParagraph(run);
  continueItem(run);
}

void followTextPath(Run& run, int c) {
  if (c == '\n' && !run.options.softReturns) closeAtLineEnd(run);
  if (c > 31) prepareForPrintable(run);
  if (c != kCarriageReturn && c != kControlZ) run.target->put(static_cast<char>(c));
}

}  // namespace icaddlint
