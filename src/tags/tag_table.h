#pragma once

// The table of the ICADD tags and their codes: names, end tags, zones and
// required containers.

#include <cstdint>

namespace icaddlint {

// A tag occurrence's kind: 0-33 start tags, 48-81 end tags, 100 and up the
// texts that name no tag, -1 for none.
using TagCode = int32_t;

inline constexpr TagCode kTagCount = 34;
inline constexpr TagCode kEndTagOffset = 48;
inline constexpr TagCode kUnknownTagBase = 100;
inline constexpr TagCode kNoTag = -1;

struct TagEntry {
  const char* name;  // as written in a file, brackets included, lower case
  int noEndTag;
  int zone;
  TagCode requiredContainer;  // 0 = none, so <para> can never be a container
};

// Room for kEndTagOffset entries; those from kTagCount on are empty.
extern const TagEntry TagTable[kEndTagOffset];

inline bool isStartCode(TagCode code) { return code < kEndTagOffset; }
inline bool isEndCode(TagCode code) { return code >= kEndTagOffset && code < kUnknownTagBase; }
inline bool isUnknownCode(TagCode code) { return code >= kUnknownTagBase; }

// True for the start code of a tag that takes an end tag.
inline bool isPaired(TagCode startCode) { return TagTable[startCode].noEndTag == 0; }

}  // namespace icaddlint
