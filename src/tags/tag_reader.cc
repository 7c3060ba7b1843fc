#include "tags/tag_reader.h"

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

TagCode TagReader::matchTagTable(const OpenTagState& openTags) {
  implicitEndTag_ = kNoTag;
  int endFlag = 0;
  for (TagCode entry = 0; entry < kTagCount; ++entry) {
    const char* name = TagTable[entry].name;
    int j = 0;
    int k = 0;
    bool matched = true;
    while (buffer_[j] != 0) {
      if (j == 1 && buffer_[1] == '/') {
        j = 2;
        endFlag = 1;
      }
      // Upper-case letters match by being 32 below the table's lower case.
      int t = static_cast<unsigned char>(name[k]);
      if (buffer_[j] != t && buffer_[j] != t - 32) {
        matched = false;
        break;
      }
      ++j;
      ++k;
    }
    if (matched) return entry + kEndTagOffset * endFlag;
  }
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
