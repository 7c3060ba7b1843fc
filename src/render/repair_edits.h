#pragma once

// The repair's edits as changes of the source, and which of them resolve each
// finding of a check: the HTML report's suggestions and the editor's quick fixes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "findings/finding.h"
#include "tags/tag_table.h"

namespace icaddlint {

// One edit of a repair, from the finding of its repair rule: the bytes of
// the source it replaces and what the copy holds in their place, as the
// JSON report's fix gives it.
struct SourceEdit {
  const Finding* repair = nullptr;
  int64_t offset = 0;
  int64_t length = 0;
  std::string inserted;
  // The tag an insertion writes, by its start code, and whether it is the end tag.
  TagCode insertedTag = kNoTag;
  bool insertsEndTag = false;
};

// False for a finding that is no repair, or a repair that changes nothing
// itself (a note of a tag it left empty).
bool sourceEditOf(const Finding& repair, SourceEdit& edit);

// Which of a repair's edits resolve the findings of a check of the same
// text, taken one after another in the order of the check: the tag at a
// fault's place removed, or the end tag, start tag or container it lacks
// inserted where the check sees it lacking. A fault the check reports
// only because of one before it has none of its own.
class ResolvingEdits {
 public:
  // edits: in the order of the source; text: the one the places point into.
  ResolvingEdits(const std::vector<const SourceEdit*>& edits, std::string_view text)
      : edits_(edits), text_(text) {}
  // Indexes into edits; none for a repair or a finding of the whole file.
  std::vector<std::size_t> of(const Finding& finding);

 private:
  const std::vector<const SourceEdit*>& edits_;
  std::string_view text_;
  int64_t lowest_ = 0;  // past the fault before, whose edits those before it are
};

}  // namespace icaddlint
