/*
 * Prints the tag table as text, leaving out the attributes that are zero.
 */
#include "tags/tag_listing.h"

#include "tags/tag_table.h"

namespace icaddlint {

void writeTagListing(OutputStream& report) {
  report.print("\nICADD/Texas Tags are as follows:\n");
  // Ends at kTagCount: the entries after it are empty, with a null name that %s cannot take.
  for (TagCode code = 0; code < kTagCount; ++code) {
    const TagEntry& tag = TagTable[code];
    report.print("\n%-12s", tag.name);
    if (tag.noEndTag != 0) report.print("no end tag required (i.e. not a paired tag)   ");
    if (tag.zone != 0) report.print("part of zone %i   ", tag.zone);
    if (tag.requiredContainer != 0)
      report.print("must be inside of tag %s", TagTable[tag.requiredContainer].name);
  }
}

}  // namespace icaddlint
