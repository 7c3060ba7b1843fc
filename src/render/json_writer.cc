/*
 * Produces JSON text piece by piece, keeping just a stack of open levels and a flag for a key that
 * awaits its value. Each key or value passes through beforeValue, which decides on comma, blank
 * and line break. Begin and end calls must pair up, and a key must be followed by one value.
 */
#include "render/json_writer.h"

#include "render/text.h"

namespace icaddlint {

void JsonWriter::newLine() {
  out_.put('\n');
  for (std::size_t i = 0; i < levels_.size(); ++i) out_.write("  ");
}

// Separates a value from the one before it in the open array or object.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // The outermost value has no level around it and needs no separator.
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.put(',');
  if (level.inlined) {
    if (!level.empty) out_.put(' ');
  } else {
    newLine();
  }
  level.empty = false;
}

void JsonWriter::begin(char bracket, bool inlined) {
  beforeValue();
  out_.put(bracket);
  // Inside an inlined level everything stays on its line.
  levels_.push_back({inlined || (!levels_.empty() && levels_.back().inlined)});
}

void JsonWriter::end(char bracket) {
  // Popped before newLine, so the closing bracket is indented like the line that opened it. An
  // empty level closes at once, as [] or {}.
  Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty && !level.inlined) newLine();
  out_.put(bracket);
}

void JsonWriter::key(std::string_view name) {
  beforeValue();
  scratch_.clear();
  appendJsonString(scratch_, name);
  scratch_ += ": ";
  out_.write(scratch_);
  afterKey_ = true;
}

void JsonWriter::string(std::string_view bytes) {
  beforeValue();
  scratch_.clear();
  appendJsonString(scratch_, bytes);
  out_.write(scratch_);
}

void JsonWriter::number(int64_t value) {
  beforeValue();
  out_.write(std::to_string(value));
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_.write(value ? "true" : "false");
}

void JsonWriter::null() {
  beforeValue();
  out_.write("null");
}

void JsonWriter::finish() { out_.put('\n'); }

}  // namespace icaddlint
