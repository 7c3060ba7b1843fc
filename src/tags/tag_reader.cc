#include "tags/tag_reader.h"

#include <array>
#include <cstring>

namespace icaddlint {

int TagReader::addTagCharacter(int c, CharReader& reader, bool keepCopy) {
  if (c == ' ') {
    attributeStart_ = copyLength_;
    if (keepCopy) appendCopy(' ');
    for (int counted = 0;;) {
      int next = reader.readCharacter();
      if (next == '>' || next == CharReader::kEnd) break;
      if (++counted > kAttributeSkipLimit) break;  // the 71st is lost
      if (keepCopy) appendCopy(next);
    }
    c = '>';
  }
  append(c, keepCopy);
  return c;
}

void TagReader::append(int c, bool keepCopy) {
  buffer_[tagLength_++] = c;
  buffer_[tagLength_] = 0;
  if (keepCopy) appendCopy(c);
}

namespace {

constexpr bool isTableCharacter(int c) {
  for (TagCode entry = 0; entry < kTagCount; ++entry)
    for (const char* name = TagTable[entry].name; *name != '\0'; ++name)
      if (*name == c) return true;
  return false;
}

// A text character matches a table character of its own value or of the
// value 32 above it; at most one of the two occurs in the table. The table
// character each text character stands for, or 0 for none.
std::array<unsigned char, 256> makeFolding() {
  std::array<unsigned char, 256> folding{};
  for (int c = 1; c < 256; ++c) {
    if (isTableCharacter(c)) folding[c] = static_cast<unsigned char>(c);
    else if (c + 32 < 256 && isTableCharacter(c + 32)) folding[c] = static_cast<unsigned char>(c + 32);
  }
  return folding;
}

// The table names packed into one number each, for a lookup by whole text.
constexpr int kNameSlots = 128;
constexpr std::size_t kLongestName = 8;

uint64_t packName(const unsigned char* text, std::size_t length) {
  uint64_t key = 0;
  for (std::size_t i = 0; i < length; ++i) key = key << 8 | text[i];
  return key;
}

std::size_t slotOf(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 57; }

struct NameIndex {
  std::array<uint64_t, kNameSlots> keys{};
  std::array<TagCode, kNameSlots> codes{};

  NameIndex() {
    for (TagCode entry = 0; entry < kTagCount; ++entry) {
      const char* name = TagTable[entry].name;
      uint64_t key = packName(reinterpret_cast<const unsigned char*>(name), std::strlen(name));
      std::size_t slot = slotOf(key);
      while (keys[slot] != 0) slot = (slot + 1) % kNameSlots;
      keys[slot] = key;
      codes[slot] = entry;
    }
  }
  TagCode find(uint64_t key) const {
    for (std::size_t slot = slotOf(key); keys[slot] != 0; slot = (slot + 1) % kNameSlots)
      if (keys[slot] == key) return codes[slot];
    return kNoTag;
  }
};

const std::array<unsigned char, 256> kFolding = makeFolding();
const NameIndex kNameIndex;

}  // namespace

// The entry matched by the table scan: every text character equal to the
// entry's character or 32 below it, the '/' of an end tag passed over as the
// second character, and the text's end reached (the name may go on).
TagCode TagReader::scanTagTable(const int* text, int& endFlag) {
  for (TagCode entry = 0; entry < kTagCount; ++entry) {
    const char* name = TagTable[entry].name;
    int j = 0;
    int k = 0;
    bool matched = true;
    while (text[j] != 0) {
      if (j == 1 && text[1] == '/') {
        j = 2;
        endFlag = 1;
      }
      int t = static_cast<unsigned char>(name[k]);
      if (text[j] != t && text[j] != t - 32) {
        matched = false;
        break;
      }
      ++j;
      ++k;
    }
    if (matched) return entry;
  }
  return kNoTag;
}

// The same result for a text that ends with its '>': only a name of the same
// length can match it, so the whole folded text is looked up at once.
TagCode TagReader::findTableEntry(const int* text, int& endFlag) {
  if (text[0] == 0 || kFolding[text[0]] != '<') return scanTagTable(text, endFlag);
  endFlag = text[1] == '/' ? 1 : 0;
  uint64_t key = '<';
  std::size_t length = 1;
  for (int j = 1 + endFlag; text[j] != 0; ++j, ++length) {
    if (length == kLongestName) return kNoTag;  // longer than every name
    unsigned char c = kFolding[text[j]];
    if (c == 0) return kNoTag;
    key = key << 8 | c;
  }
  if ((key & 0xff) != '>') return scanTagTable(text, endFlag);
  return kNameIndex.find(key);
}

TagCode TagReader::matchTagTable(const OpenTagState& openTags) {
  implicitEndTag_ = kNoTag;
  int endFlag = 0;
  TagCode entry = findTableEntry(buffer_, endFlag);
  if (entry != kNoTag) return entry + kEndTagOffset * endFlag;
  if (endFlag == 1 && buffer_[3] == 0) {  // "</>" closes the innermost open tag
    implicitEndTag_ = openTags.topOpenTag();
    return implicitEndTag_ + kEndTagOffset;
  }
  return kUnknownTagBase;
}

std::string_view TagReader::collectedText(char (&bytes)[kTagBufferSize]) const {
  int length = 0;
  while (buffer_[length] != 0) {
    bytes[length] = static_cast<char>(buffer_[length]);
    ++length;
  }
  return std::string_view(bytes, static_cast<std::size_t>(length));
}

TagCode TagReader::lookUpTagCode(const OpenTagState& openTags) {
  TagCode code = matchTagTable(openTags);
  if (code < kUnknownTagBase) return code;
  char bytes[kTagBufferSize];
  tagLength_ = 0;
  return kUnknownTagBase + registry_.findOrAdd(collectedText(bytes));
}

TagCode TagReader::recognizeText(std::string_view text, const OpenTagState& openTags) {
  tagLength_ = 0;
  for (char c : text) append(static_cast<unsigned char>(c), false);
  return lookUpTagCode(openTags);
}

}  // namespace icaddlint
