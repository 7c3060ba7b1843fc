#pragma once

#include "driver/run.h"

namespace icaddlint {

// Writes a start tag by its table name and records it as open (no stack
// entry, no census count).
void writeStartTag(Run& run, TagCode startCode);
// Writes an end tag by its table name and records the tag as closed, whether
// or not it was open (the stack is left alone).
void writeEndTag(Run& run, TagCode startCode);
// The completed tag as read (attributes as S1/E1 left them).
void writeTagTextCopy(Run& run);
// The end tag being handled: as read, or by name for a bare "</>".
void writeEndTagAsRead(Run& run);
// p was popped in place of s: closes an interlaced inner tag before s, or
// reports the mismatch. False when the end tag has been written already.
bool repairMismatch(Run& run, TagCode p, TagCode s);
// End of input: every tag still open gets its end tag.
void closeOpenTagsAtEnd(Run& run);

}  // namespace icaddlint
