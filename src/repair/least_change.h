#pragma once

// The least-change repair: the fewest tag edits that make a source valid.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "findings/file_report.h"
#include "findings/finding.h"
#include "platform/output_stream.h"
#include "read/char_reader.h"
#include "tags/tag_table.h"

namespace icaddlint {

// One change the least-change repair makes to its source.
struct RepairEdit {
  enum class Kind : uint8_t {
    kInsertStartTag,   // a container before its first member (cost 1)
    kInsertEndTag,     // cost 1
    kDeleteTag,        // a tag of the source (cost 1)
    kDropUnknownTag,   // a text in angle brackets that names no tag (cost 0)
    kStripAttributes,  // cost 0
    kNameEndTag,       // a bare "</>" written with the name it ends (cost 0)
    kOpenParagraph,    // /p: untagged text wrapped (cost 0)
    kCloseParagraph,
    kEscapeText,  // a "<" or ">" of the text written as its entity (cost 0)
  };

  Kind kind = Kind::kInsertEndTag;
  TagCode tag = kNoTag;  // the start code of the tag inserted, deleted or named
  std::string text;      // what the source held there (a deleted or dropped tag); empty for insertions
  // In the stream the run reads: the position (from 1) and line of the
  // source's character the edit stands at or before, and that character's
  // byte offset in the source file.
  int64_t position = 0;
  int64_t line = 1;
  int64_t sourceOffset = 0;
  // In the copy: the byte offset where the written text begins, or where
  // the deleted text would have stood, and its line from 1.
  int64_t copyOffset = 0;
  int64_t copyLine = 1;
  // The check's finding this edit resolves (or, for the edits of cost 0,
  // the repair it records).
  Rule resolves = Rule::kTagNeverFinished;

  int cost() const {
    return kind == Kind::kInsertStartTag || kind == Kind::kInsertEndTag || kind == Kind::kDeleteTag ? 1 : 0;
  }
};

// Receives the edits as the repair writes them, in the order of the copy.
class RepairEditSink {
 public:
  virtual ~RepairEditSink() = default;
  virtual void edit(const RepairEdit& edit) = 0;
};

class EditList : public RepairEditSink {
 public:
  void edit(const RepairEdit& edit) override { edits.push_back(edit); }
  int64_t cost() const {
    int64_t total = 0;
    for (const RepairEdit& e : edits) total += e.cost();
    return total;
  }
  std::vector<RepairEdit> edits;
};

// The repair that makes the tags of a source a valid tree with the fewest
// insertions and deletions of tags, keeping every character of its text.
// It reads the stream the check reads (after /h, /m and decoding) and
// writes the copy to target; memory is bounded by the nesting depth and a
// window of tags, not by the source. Uses insertParagraphs (/p) and
// keepAttributes (/a) of settings; line ends close nothing.
void repairLeastChange(CharReader& reader, const RunSettings& settings, OutputStream& target,
                       RepairEditSink* edits);

// The same over a stream held in memory, read as bytes: for tests and the
// page.
std::string repairLeastChange(std::string_view stream, const RunSettings& settings, RepairEditSink* edits);

}  // namespace icaddlint
