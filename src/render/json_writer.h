#pragma once

// A writer of one JSON document to a stream, as it goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_stream.h"

namespace icaddlint {

// Writes one JSON document to a stream as it goes, indented by two blanks;
// an object or array begun "inline" keeps its members on one line, which
// keeps long lists of places readable. Strings follow the UTF-8 rule of
// render/text.h, so the document is valid UTF-8 whatever bytes it names.
class JsonWriter {
 public:
  explicit JsonWriter(OutputStream& out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject(bool inlined = false) { begin('{', inlined); }
  void endObject() { end('}'); }
  void beginArray(bool inlined = false) { begin('[', inlined); }
  void endArray() { end(']'); }
  // The name of the next member of the open object.
  void key(std::string_view name);

  void string(std::string_view bytes);
  void number(int64_t value);
  void boolean(bool value);
  void null();

  // Members: a key and its value.
  void string(std::string_view name, std::string_view bytes) {
    key(name);
    string(bytes);
  }
  void number(std::string_view name, int64_t value) {
    key(name);
    number(value);
  }
  void boolean(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }

  // Ends the document with a line feed.
  void finish();

 private:
  struct Level {
    bool inlined;
    bool empty = true;
  };

  void begin(char bracket, bool inlined);
  void end(char bracket);
  void beforeValue();
  void newLine();

  OutputStream& out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
  std::string scratch_;
};

}  // namespace icaddlint
