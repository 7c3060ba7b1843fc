#pragma once

// The tag reader: the text in angle brackets taken character by character and
// recognised as a tag, an unknown tag or neither.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "read/char_reader.h"
#include "tags/tag_table.h"
#include "tags/unknown_tag_registry.h"

namespace icaddlint {

// Collects one tag's text from its '<' to its '>' and recognises it.
class TagReader {
 public:
  static constexpr int kTagBufferLimit = 65;
  static constexpr int kAttributeSkipLimit = 70;
  static constexpr int kTagTextCopySize = 200;
  static constexpr int kNoAttributeStart = 180;

  // '<' was taken: whatever was being collected is dropped.
  void startTagText() {
    tagLength_ = 0;
    copyLength_ = 0;
    copyHoldsNul_ = false;
    attributeStart_ = 0;
  }
  // Adds c (a blank first skips the attributes through reader and becomes
  // '>') and gives back the character the pass must go on with. keepCopy
  // keeps the fixer's byte copy, attributes included.
  int addTagCharacter(int c, CharReader& reader, bool keepCopy);
  int tagLength() const { return tagLength_; }
  // The characters the last addTagCharacter read past as attributes, which
  // the pass does not count as taken.
  int lastSkip() const { return lastSkip_; }
  // Characters added as they are, with no attribute skip: none is a blank.
  // The caller keeps the text within the tag-length limit.
  void addPlainCharacters(const unsigned char* begin, const unsigned char* end, bool keepCopy) {
    auto count = static_cast<int>(end - begin);
    for (int i = 0; i < count; ++i) buffer_[tagLength_ + i] = begin[i];
    tagLength_ += count;
    buffer_[tagLength_] = 0;
    if (keepCopy) addToCopy(begin, count);
  }
  // A whole tag, its '<', plain characters and its '>', within the limit,
  // after startTagText: collected and looked up as one, as adding its
  // characters and looking them up would. A table tag leaves nothing in the
  // tag buffer, which only the collection of a longer tag reads. The bytes
  // up to readable may be read, though they are not the tag's.
  TagCode takeWholeTag(const unsigned char* begin, const unsigned char* end, const unsigned char* readable,
                       bool keepCopy, TagCode topOpenTag) {
    if (keepCopy) addToCopy(begin, static_cast<int>(end - begin));
    int endFlag = begin[1] == '/' ? 1 : 0;
    TagCode entry = findPlainName(begin + 1 + endFlag, end, readable);
    if (entry == kNoTag) return takeOtherTag(begin, end, topOpenTag);
    implicitEndTag_ = kNoTag;
    return entry + kEndTagOffset * endFlag;
  }

  // The table tags by name, for a lookup of a whole name in one probe: the
  // name and its ">" folded into one word, which a multiplier chosen for
  // the table sends to a slot of its own.
  struct PlainNames {
    static constexpr std::size_t kSlots = 256;
    uint64_t multiplier = 0;
    uint64_t keys[kSlots] = {};
    TagCode codes[kSlots] = {};
    PlainNames();
  };
  static const PlainNames kPlainNames;
  // The word of the count (1 to 7) bytes at name, each folded as the table's
  // lookup folds it; the bytes up to readable may be read.
  static uint64_t plainKey(const unsigned char* name, std::size_t count, const unsigned char* readable) {
    uint64_t word = 0;
    if (std::endian::native == std::endian::little && readable - name >= 8) {
      std::memcpy(&word, name, sizeof word);
      word &= ~uint64_t{0} >> (64 - 8 * count);
    } else {
      for (std::size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(name[i]) << (8 * i);
    }
    return word | (0x2020202020202020ull & (~uint64_t{0} >> (64 - 8 * count)));
  }
  // The table tag whose name, its ">" included, is [name, end) in any case,
  // or kNoTag.
  static TagCode findPlainName(const unsigned char* name, const unsigned char* end,
                               const unsigned char* readable) {
    auto count = static_cast<std::size_t>(end - name);
    if (count == 0 || count >= 8) return kNoTag;  // longer than every name
    uint64_t key = plainKey(name, count, readable);
    std::size_t slot = (key * kPlainNames.multiplier) >> 56;
    return kPlainNames.keys[slot] == key ? kPlainNames.codes[slot] : kNoTag;
  }

  // The code of the collected text; registers a text that names no tag.
  // The caller clears its insideTag.
  TagCode lookUpTagCode(TagCode topOpenTag);
  // Places text in the tag buffer and recognises it.
  TagCode recognizeText(std::string_view text, TagCode topOpenTag);

  TagCode implicitEndTag() const { return implicitEndTag_; }
  void clearImplicitEndTag() { implicitEndTag_ = kNoTag; }

  // The fixer's copy: the tag as read, up to its first NUL.
  std::string_view tagTextCopy() const {
    if (copyHoldsNul_) return copy_;
    return {copy_, static_cast<std::size_t>(copyLength_)};
  }
  // Cuts the copy at the blank that began the attributes; no effect on a
  // tag without attributes, whose cut lies past its text.
  void stripAttributes() {
    copy_[attributeStart_] = '>';
    copy_[attributeStart_ + 1] = '\0';
    if (attributeStart_ <= copyLength_) copyLength_ = attributeStart_ + 1;
  }
  // A completed tag without a blank gets the cut position past its text.
  void settleAttributeStart() {
    if (attributeStart_ == 0) attributeStart_ = kNoAttributeStart;
  }
  int attributeStart() const { return attributeStart_; }

  // The table entry that a text (ending with an entry 0) matches, or kNoTag;
  // endFlag is set for an end tag. The entries are tried one by one in
  // table order, or, where that gives the same result, looked up at once.
  static TagCode scanTagTable(const int* text, int& endFlag);
  static TagCode findTableEntry(const int* text, int& endFlag);

  const UnknownTagRegistry& registry() const { return registry_; }
  // Off: every text that names no tag gets the first unknown code and is
  // not kept, for a pass that only tells unknown tags from known ones.
  void keepUnknownTexts(bool keep) { keepUnknown_ = keep; }
  void clearRegistry() { registry_.clear(); }

  // The first 65 characters of an abandoned tag, for the report.
  const int* tagBuffer() const { return buffer_; }

 private:
  static constexpr int kTagBufferSize = 80;

  void append(int c, bool keepCopy);
  void addToCopy(const unsigned char* begin, int count) {
    std::memcpy(copy_ + copyLength_, begin, static_cast<std::size_t>(count));
    copyLength_ += count;
    copy_[copyLength_] = '\0';
  }
  void appendCopy(int c) {
    copy_[copyLength_++] = static_cast<char>(c);
    copy_[copyLength_] = '\0';
    if (c == 0) copyHoldsNul_ = true;
  }
  TagCode matchTagTable(TagCode topOpenTag);
  // A whole tag whose name is none of the table's.
  TagCode takeOtherTag(const unsigned char* begin, const unsigned char* end, TagCode topOpenTag);
  std::string_view collectedText(char (&bytes)[kTagBufferSize]) const;

  int buffer_[kTagBufferSize] = {};
  int tagLength_ = 0;
  int lastSkip_ = 0;
  char copy_[kTagTextCopySize] = {};
  int copyLength_ = 0;
  bool copyHoldsNul_ = false;  // then the copy ends before copyLength_
  int attributeStart_ = 0;
  TagCode implicitEndTag_ = kNoTag;
  bool keepUnknown_ = true;
  UnknownTagRegistry registry_;
};

}  // namespace icaddlint
