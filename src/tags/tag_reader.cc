#include "tags/tag_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace icaddlint {

int TagReader::addTagCharacter(int c, CharReader& reader, bool keepCopy) {
  lastSkip_ = 0;
  if (c == ' ') {
    attributeStart_ = copyLength_;
    if (keepCopy) appendCopy(' ');
    for (int counted = 0;;) {
      int next = reader.readCharacter();
      if (next == CharReader::kEnd) break;
      ++lastSkip_;
      if (next == '>') break;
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
// length can match it, so the whole folded text is looked up at once. Every
// table character has the value-32 bit set, so a text character folds by
// setting it; one that folds to no table character leaves a text that
// matches no name.
TagCode TagReader::findTableEntry(const int* text, int& endFlag) {
  if ((text[0] | 0x20) != '<') return scanTagTable(text, endFlag);
  endFlag = text[1] == '/' ? 1 : 0;
  uint64_t key = '<';
  std::size_t length = 1;
  for (const int* c = text + 1 + endFlag; *c != 0; ++c, ++length) {
    if (length == kLongestName) return kNoTag;  // longer than every name
    key = key << 8 | static_cast<unsigned>(*c | 0x20);
  }
  if ((key & 0xff) != '>') return scanTagTable(text, endFlag);
  return kNameIndex.find(key);
}

TagCode TagReader::takeOtherTag(const unsigned char* begin, const unsigned char* end, TagCode topOpenTag) {
  addPlainCharacters(begin, end, false);
  return lookUpTagCode(topOpenTag);
}

TagReader::PlainNames::PlainNames() {
  // The first multiplier, of a fixed sequence, that gives every name a slot
  // of its own.
  for (multiplier = 0x9E3779B97F4A7C15ull;; multiplier += 0x2545F4914F6CDD1Eull) {
    multiplier |= 1;
    std::fill(std::begin(keys), std::end(keys), 0);
    bool apart = true;
    for (TagCode entry = 0; entry < kTagCount && apart; ++entry) {
      const auto* name = reinterpret_cast<const unsigned char*>(TagTable[entry].name) + 1;  // past "<"
      uint64_t key = plainKey(name, std::strlen(reinterpret_cast<const char*>(name)), name);
      std::size_t slot = (key * multiplier) >> 56;
      apart = keys[slot] == 0;
      keys[slot] = key;
      codes[slot] = entry;
    }
    if (apart) return;
  }
}

const TagReader::PlainNames TagReader::kPlainNames;

TagCode TagReader::matchTagTable(TagCode topOpenTag) {
  implicitEndTag_ = kNoTag;
  int endFlag = 0;
  TagCode entry = findTableEntry(buffer_, endFlag);
  if (entry != kNoTag) return entry + kEndTagOffset * endFlag;
  if (endFlag == 1 && buffer_[3] == 0) {  // "</>" closes the innermost open tag
    implicitEndTag_ = topOpenTag;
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

TagCode TagReader::lookUpTagCode(TagCode topOpenTag) {
  TagCode code = matchTagTable(topOpenTag);
  if (code < kUnknownTagBase) return code;
  char bytes[kTagBufferSize];
  tagLength_ = 0;
  if (!keepUnknown_) return kUnknownTagBase;
  return kUnknownTagBase + registry_.findOrAdd(collectedText(bytes));
}

TagCode TagReader::recognizeText(std::string_view text, TagCode topOpenTag) {
  tagLength_ = 0;
  for (char c : text) append(static_cast<unsigned char>(c), false);
  return lookUpTagCode(topOpenTag);
}

}  // namespace icaddlint
