#pragma once

// The open-tag state: which paired tags are open, where and in which order,
// and which tag holds each zone.

#include <cstdint>

#include "tags/tag_table.h"

namespace icaddlint {

// Which paired tags are open, where each was opened, in which order, and
// which tag holds each zone.
class OpenTagState {
 public:
  static constexpr int kOpenTagStackCapacity = 20;
  static constexpr int kZoneSlots = 12;

  OpenTagState();

  void markOpen(TagCode code, int64_t position, int64_t line, int64_t index = 0) {
    if (startPosition_[code] == 0) ++openCount_;
    startPosition_[code] = position;
    startLine_[code] = line;
    startIndex_[code] = index;
  }
  void markClosed(TagCode code) {
    if (startPosition_[code] != 0) --openCount_;
    startPosition_[code] = 0;
    startLine_[code] = 0;
  }
  bool isOpen(TagCode code) const { return startPosition_[code] != 0; }
  int64_t startPosition(TagCode code) const { return startPosition_[code]; }
  int64_t startLine(TagCode code) const { return startLine_[code]; }
  int64_t startIndex(TagCode code) const { return startIndex_[code]; }

  // A push onto a full stack is refused: the entries already on it, the depth
  // and every slot stay as they are, so the line-end closing still reads the
  // top slot as the last one.
  // instance numbers the start tag as read, from 0; a tag the fix run
  // inserts has none (-1).
  void pushOpenTag(TagCode code, int64_t instance = -1) {
    if (stackDepth_ == kOpenTagStackCapacity) return;
    instances_[stackDepth_] = instance;
    slots_[++stackDepth_] = code;
  }
  // Popped slots keep their code: the line-end rules read them afterwards.
  TagCode popOpenTag() { return stackDepth_ > 0 ? slots_[stackDepth_--] : 0; }
  // Every tag asks for it: read without a test, the empty stack's 0 below
  // the first entry.
  TagCode topOpenTag() const { return slots_[stackDepth_]; }
  // The instance of the innermost open tag (-1 for none or an inserted one),
  // and of the last one popped.
  int64_t topInstance() const { return stackDepth_ > 0 ? instances_[stackDepth_ - 1] : -1; }
  int64_t poppedInstance() const { return instances_[stackDepth_]; }
  // The instance of the entry at index, from the bottom.
  int64_t instanceAt(int index) const { return instances_[index]; }
  int stackDepth() const { return stackDepth_; }
  void setStackDepth(int depth) { stackDepth_ = depth; }
  TagCode slot(int index) const { return slots_[index + 1]; }

  TagCode zoneHolder(int zone) const { return zoneHolder_[zone]; }
  void claimZone(TagCode code) {
    if (int zone = TagTable[code].zone; zone != 0) zoneHolder_[zone] = code;
  }
  void releaseZone(TagCode code) {
    if (int zone = TagTable[code].zone; zone != 0) zoneHolder_[zone] = kNoTag;
  }

  bool anyTagOpen() const { return anyTagOpen_; }
  void setAnyTagOpen() { anyTagOpen_ = true; }
  void recomputeAnyTagOpen() { anyTagOpen_ = openCount_ > 0; }

 private:
  int64_t startPosition_[kEndTagOffset] = {};
  int64_t startLine_[kEndTagOffset] = {};
  int64_t startIndex_[kEndTagOffset] = {};
  // The entry at index from the bottom is in slots_[index + 1]; slots_[0]
  // stays 0, the top of an empty stack.
  TagCode slots_[kOpenTagStackCapacity + 1] = {};
  int64_t instances_[kOpenTagStackCapacity + 1] = {};
  int stackDepth_ = 0;
  TagCode zoneHolder_[kZoneSlots];
  int openCount_ = 0;  // records with a nonzero position, kept for recomputeAnyTagOpen
  bool anyTagOpen_ = false;
};

}  // namespace icaddlint
