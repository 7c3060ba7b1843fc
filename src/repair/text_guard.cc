#include "repair/text_guard.h"

#include <optional>
#include <vector>

#include "read/char_reader.h"

namespace icaddlint {

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 26; }

// The characters of a stream that stand outside tags and are not blank, one
// at a time.
class TextCharacters {
 public:
  // With wellFormedTags, only a well-formed tag is one (the least-change
  // repair's reading), and "&lt;" and "&gt;" stand for "<" and ">".
  TextCharacters(InputSource& input, SourceEncoding encoding, bool wellFormedTags = false)
      : wellFormedTags_(wellFormedTags) {
    reader_.configure(encoding);
    input.rewind();
    reader_.attach(&input);
  }

  // The next text character, or CharReader::kEnd.
  int next() {
    for (int c = take(); c != CharReader::kEnd; c = take()) {
      if (insideTag_) {
        // A tag is read as the fix run reads it: what it gives up on, or
        // drops past the attributes' limit, is text the copy lacks, and
        // the loss is where that text begins.
        if (c == '>') {
          insideTag_ = false;
        } else if (attributes_ >= 0) {
          if (++attributes_ > kAttributeLimit) {
            insideTag_ = false;
            if (!isSpace(c)) {
              lessThan_.reset();
              offset_ = reader_.lastSourceOffset();
              return c;
            }
          }
        } else if (c == ' ') {
          attributes_ = 0;
        } else if (++tagLength_ == kTagLengthLimit) {
          insideTag_ = false;
          lessThan_ = tagStart_;
          return '<';
        }
        continue;
      }
      if (wellFormedTags_ && c == '&') {
        if (int stands = entity(); stands != kNone) {
          lessThan_.reset();
          offset_ = reader_.lastSourceOffset();
          return stands;
        }
      }
      if (wellFormedTags_ && c == '<') {
        int64_t at = reader_.lastSourceOffset();
        TextLoss here{at, line_, at - lineStart_ + 1};
        if (skipWellFormedTag()) continue;
        lessThan_ = here;
        return c;
      }
      if (c == '<') {
        // Only a "<" before a name or a "/" begins a tag; any other is text.
        int64_t at = reader_.lastSourceOffset();
        TextLoss here{at, line_, at - lineStart_ + 1};
        int after = take();
        if (isTagStart(after)) {
          insideTag_ = after != '>';
          tagStart_ = here;
          tagLength_ = 2;
          attributes_ = -1;
          continue;
        }
        held_.push_back(after);
        lessThan_ = here;
        return c;
      }
      if (!isSpace(c)) {
        lessThan_.reset();
        offset_ = reader_.lastSourceOffset();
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
  static bool isNameCharacter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  }
  // After a "<": takes a well-formed tag to its ">", or gives back what it
  // read and says no.
  bool skipWellFormedTag() {
    std::vector<int> read;
    auto next = [&]() {
      int c = take();
      read.push_back(c);
      return c;
    };
    int c = next();
    if (c == '/') c = next();
    bool formed = false;
    if (c == '>') {
      formed = read.size() == 2;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      std::size_t name = 0;
      while (isNameCharacter(c) && name <= kLongestName) {
        ++name;
        c = next();
      }
      if (name <= kLongestName && c == ' ') {
        std::size_t attributes = 0;
        for (c = next(); c != CharReader::kEnd && c != '<' && c != '>' && attributes < kLongestAttributes;
             c = next())
          ++attributes;
      }
      formed = name <= kLongestName && c == '>';
    }
    if (formed) return true;
    for (auto it = read.rbegin(); it != read.rend(); ++it)
      if (*it != CharReader::kEnd) held_.push_back(*it);
    return false;
  }
  // After an "&": the character "&lt;" or "&gt;" stands for, or kNone with
  // what was read given back.
  int entity() {
    int a = take();
    int b = a == 'l' || a == 'g' ? take() : kNone;
    int semicolon = b == 't' ? take() : kNone;
    if (semicolon == ';') return a == 'l' ? '<' : '>';
    for (int c : {semicolon, b, a})
      if (c != kNone && c != CharReader::kEnd) held_.push_back(c);
    return kNone;
  }
  int take() {
    if (!held_.empty()) {
      int c = held_.back();
      held_.pop_back();
      return c;
    }
    int c = reader_.readCharacter();
    if (c != CharReader::kEnd) noteLine(reader_.lastSource());
    return c;
  }
  static constexpr int kNone = -2;
  // As the least-change repair reads tags.
  static constexpr std::size_t kLongestName = 60;
  static constexpr std::size_t kLongestAttributes = 256;
  void noteLine(const CharReader::SourceCharacter& from) {
    int64_t offset = from.offset;
    if (offset == lastOffset_) return;  // more characters of one replacement
    lastOffset_ = offset;
    if (from.codePoint == '\n') {
      ++line_;
      lineStart_ = offset + 1;
    }
  }

  // As the fix run collects a tag: given up when it reaches 65 characters
  // before a blank; after a blank, 70 characters of attributes at most.
  static constexpr int kTagLengthLimit = 65;
  static constexpr int kAttributeLimit = 70;

  CharReader reader_;
  const bool wellFormedTags_;
  std::vector<int> held_;  // given back, the next last
  TextLoss tagStart_;
  int tagLength_ = 0;
  int attributes_ = -1;               // attribute characters read, or -1 before a blank
  std::optional<TextLoss> lessThan_;  // the place of a "<" just given as text
  bool insideTag_ = false;
  int64_t offset_ = 0;
  int64_t lastOffset_ = -1;
  int64_t line_ = 1;
  int64_t lineStart_ = 0;
};

}  // namespace

std::optional<TextLoss> firstTextLoss(InputSource& source, const RunSettings& settings, InputSource& copy) {
  TextCharacters read(source, settings.encoding, settings.leastRepair);
  TextCharacters written(copy, SourceEncoding::kNone, settings.leastRepair);
  for (;;) {
    int expected = read.next();
    if (expected == CharReader::kEnd) return std::nullopt;
    if (written.next() != expected) return read.place();
  }
}

}  // namespace icaddlint
