#include "findings/locate.h"

#include <algorithm>
#include <cstring>

#include "read/char_reader.h"

namespace icaddlint {

namespace {

// A place to locate; a dropped byte order mark is placed at the character
// after it in the stream, but located at itself.
struct Wanted {
  Place* place;
  bool droppedMark;
};

std::vector<Wanted> placesOf(std::vector<Finding>& findings) {
  std::vector<Wanted> places;
  for (Finding& finding : findings) {
    bool dropped = finding.rule == Rule::kByteOrderMarkInside;
    for (Place* place : {&finding.place, &finding.related})
      if (!place->wholeFile()) places.push_back({place, dropped});
    for (Place& place : finding.occurrences) places.push_back({&place, dropped});
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const Wanted& a, const Wanted& b) { return a.place->streamIndex() < b.place->streamIndex(); });
  return places;
}

// The source's lines as its characters pass: each is taken once, with its
// byte offset, its index among the source's characters and its code point.
class SourceLines {
 public:
  explicit SourceLines(bool carriageReturnEndsLine) : carriageReturnEndsLine_(carriageReturnEndsLine) {}

  // The character at offset is taken; its line and column are those before it.
  void take(const CharReader::SourceCharacter& c) {
    if (c.offset == lastOffset_) return;  // more characters of one replacement
    lastOffset_ = c.offset;
    if (c.index == lastIndex_) return;  // more bytes of one ill-formed sequence
    lastIndex_ = c.index;
    line_ = nextLine_;
    lineOfLast_ = lineStart_;
    column_ = c.index - lineStart_ + 1;
    bool endsLine = c.codePoint == '\n' ? !(carriageReturnEndsLine_ && previous_ == '\r')
                                         : c.codePoint == '\r' && carriageReturnEndsLine_;
    if (endsLine || (c.codePoint == '\n' && previous_ == '\r')) {
      if (endsLine) ++nextLine_;
      lineStart_ = c.index + 1;
    }
    previous_ = c.codePoint;
  }
  // The line and column of a character that was not delivered (a dropped
  // mark), which stands on the line of the one after it.
  int64_t columnOf(int64_t index) const { return index - lineOfLast_ + 1; }
  int64_t line() const { return line_; }
  int64_t column() const { return column_; }

 private:
  bool carriageReturnEndsLine_;
  int64_t lastOffset_ = -1;
  int64_t lastIndex_ = -1;
  int64_t line_ = 1;
  int64_t nextLine_ = 1;
  int64_t lineStart_ = 0;  // the index of the line's first character
  int64_t lineOfLast_ = 0;  // that of the line of the character taken last
  int64_t column_ = 1;
  char32_t previous_ = 0;
};

}  // namespace

namespace {

// Untranslated, each byte is a character: the places are found a block at
// a time, the lines counted by searching for their ends.
void locateInBytes(std::vector<Wanted>& places, InputSource& source) {
  if (places.front().place->streamIndex() < 1) return;  // as the reader would find none
  source.rewind();
  std::vector<unsigned char> block(std::size_t{1} << 16);
  int64_t blockStart = 0;  // the offset of block's first byte
  std::size_t size = source.read(block.data(), block.size());
  int64_t counted = 0;  // the bytes whose line ends are counted
  int64_t line = 1;
  int64_t lineStart = 0, previousLineStart = 0;
  unsigned char last = 0;
  auto countTo = [&](int64_t offset) {
    const unsigned char* p = block.data() + (counted - blockStart);
    const unsigned char* end = block.data() + (offset - blockStart);
    while (const void* found = p < end ? std::memchr(p, '\n', static_cast<std::size_t>(end - p)) : nullptr) {
      p = static_cast<const unsigned char*>(found) + 1;
      ++line;
      previousLineStart = lineStart;
      lineStart = blockStart + (p - block.data());
    }
    if (offset > counted) last = block[static_cast<std::size_t>(offset - 1 - blockStart)];
    counted = offset;
  };
  auto next = places.begin();
  for (; next != places.end(); ++next) {
    int64_t offset = next->place->streamIndex() - 1;
    while (size != 0 && offset >= blockStart + static_cast<int64_t>(size)) {
      countTo(blockStart + static_cast<int64_t>(size));
      blockStart += static_cast<int64_t>(size);
      size = source.read(block.data(), block.size());
    }
    if (size == 0) break;  // past the last byte
    countTo(offset);
    Place& place = *next->place;
    place.sourceOffset = offset;
    place.sourceLine = line;
    place.sourceColumn = offset - lineStart + 1;
  }
  // What a fix run adds at the end stands just past the last character.
  const int64_t total = blockStart;
  for (; next != places.end() && next->place->streamIndex() == total + 1; ++next) {
    Place& place = *next->place;
    bool afterLineEnd = total > 0 && last == '\n';
    place.sourceOffset = total;
    place.sourceLine = total == 0 ? 1 : afterLineEnd ? line - 1 : line;
    place.sourceColumn = total == 0 ? 2 : (total - 1) - (afterLineEnd ? previousLineStart : lineStart) + 2;
  }
}

}  // namespace

void locateFindingsByCharacter(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings) {
  std::vector<Wanted> places = placesOf(findings);
  if (places.empty()) return;
  SourceEncoding encoding = settings.sourceEncoding();
  CharReader reader;
  reader.configure(encoding);
  source.rewind();
  reader.attach(&source);
  SourceLines lines(encoding == SourceEncoding::kMac);
  auto next = places.begin();
  int64_t position = 0;
  for (int c = reader.readCharacter(); c != CharReader::kEnd && next != places.end();
       c = reader.readCharacter()) {
    ++position;
    CharReader::SourceCharacter from = reader.lastSource();
    lines.take(from);
    for (; next != places.end() && next->place->streamIndex() == position; ++next) {
      Place& place = *next->place;
      place.sourceOffset = from.offset;
      place.sourceLine = lines.line();
      place.sourceColumn = lines.column();
      if (next->droppedMark && reader.marksDropped() > 0) {
        const CharReader::SourceCharacter& mark = reader.lastDroppedMark();
        place.sourceOffset = mark.offset;
        place.sourceColumn = lines.columnOf(mark.index);
      }
    }
  }
  // What a fix run adds at the end stands just past the last character.
  for (; next != places.end() && next->place->streamIndex() == position + 1; ++next) {
    Place& place = *next->place;
    place.sourceOffset = reader.sourceBytesTaken();
    place.sourceLine = lines.line();
    place.sourceColumn = lines.column() + 1;
  }
}

void locateFindings(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings) {
  if (settings.sourceEncoding() != SourceEncoding::kNone) return locateFindingsByCharacter(findings, source, settings);
  std::vector<Wanted> places = placesOf(findings);
  if (!places.empty()) locateInBytes(places, source);
}

}  // namespace icaddlint
