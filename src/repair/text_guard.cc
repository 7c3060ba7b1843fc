#include "repair/text_guard.h"

#include <optional>

#include "read/char_reader.h"

namespace icaddlint {

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 26; }

// The characters of a stream that stand outside tags and are not blank, one
// at a time.
class TextCharacters {
 public:
  TextCharacters(InputSource& input, bool macintosh, bool pc) {
    reader_.configure(macintosh, pc);
    input.rewind();
    reader_.attach(&input);
  }

  // The next text character, or CharReader::kEnd.
  int next() {
    for (int c = take(); c != CharReader::kEnd; c = take()) {
      if (insideTag_) {
        if (c == '>') insideTag_ = false;
        continue;
      }
      if (c == '<') {
        // Only a "<" before a name or a "/" begins a tag; any other is text.
        TextLoss here{reader_.bytesTaken() - 1, line_, reader_.bytesTaken() - lineStart_};
        int after = take();
        if (isTagStart(after)) {
          insideTag_ = after != '>';
          continue;
        }
        held_ = after;
        lessThan_ = here;
        return c;
      }
      if (!isSpace(c)) {
        lessThan_.reset();
        offset_ = reader_.bytesTaken() - 1;
        return c;
      }
    }
    return CharReader::kEnd;
  }
  TextLoss place() const {
    if (lessThan_) return *lessThan_;
    return {offset_, line_, offset_ - lineStart_ + 1};
  }

 private:
  static bool isTagStart(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '>';
  }
  int take() {
    if (held_ != kNone) {
      int c = held_;
      held_ = kNone;
      return c;
    }
    int c = reader_.readCharacter();
    if (c != CharReader::kEnd) noteLine(reader_.lastByte());
    return c;
  }
  static constexpr int kNone = -2;
  void noteLine(int byte) {
    int64_t offset = reader_.bytesTaken() - 1;
    if (offset == lastOffset_) return;  // more characters of one replacement
    lastOffset_ = offset;
    if (byte == '\n') {
      ++line_;
      lineStart_ = offset + 1;
    }
  }

  CharReader reader_;
  int held_ = kNone;
  std::optional<TextLoss> lessThan_;  // the place of a "<" just given as text
  bool insideTag_ = false;
  int64_t offset_ = 0;
  int64_t lastOffset_ = -1;
  int64_t line_ = 1;
  int64_t lineStart_ = 0;
};

}  // namespace

std::optional<TextLoss> firstTextLoss(InputSource& source, const RunSettings& settings, InputSource& copy) {
  TextCharacters read(source, settings.macHighBit, settings.pcHighBit && !settings.macHighBit);
  TextCharacters written(copy, false, false);
  for (;;) {
    int expected = read.next();
    if (expected == CharReader::kEnd) return std::nullopt;
    if (written.next() != expected) return read.place();
  }
}

}  // namespace icaddlint
