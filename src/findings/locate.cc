#include "findings/locate.h"

#include <algorithm>

#include "read/char_reader.h"

namespace icaddlint {

namespace {

std::vector<Place*> placesOf(std::vector<Finding>& findings) {
  std::vector<Place*> places;
  for (Finding& finding : findings) {
    for (Place* place : {&finding.place, &finding.related})
      if (!place->wholeFile()) places.push_back(place);
    for (Place& place : finding.occurrences) places.push_back(&place);
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const Place* a, const Place* b) { return a->streamIndex() < b->streamIndex(); });
  return places;
}

// The source's lines as they pass, byte by byte.
class SourceLines {
 public:
  explicit SourceLines(bool carriageReturnEndsLine) : carriageReturnEndsLine_(carriageReturnEndsLine) {}

  // The byte at offset is taken; its line and column are those before it.
  void take(int byte, int64_t offset) {
    if (offset == lastOffset_) return;  // more characters of one replacement
    lastOffset_ = offset;
    line_ = nextLine_;
    column_ = offset - lineStart_ + 1;
    bool endsLine = byte == '\n' ? !(carriageReturnEndsLine_ && previous_ == '\r')
                                 : byte == '\r' && carriageReturnEndsLine_;
    if (endsLine || (byte == '\n' && previous_ == '\r')) {
      if (endsLine) ++nextLine_;
      lineStart_ = offset + 1;
    }
    previous_ = byte;
  }
  int64_t line() const { return line_; }
  int64_t column() const { return column_; }

 private:
  bool carriageReturnEndsLine_;
  int64_t lastOffset_ = -1;
  int64_t line_ = 1;
  int64_t nextLine_ = 1;
  int64_t lineStart_ = 0;
  int64_t column_ = 1;
  int previous_ = -1;
};

}  // namespace

void locateFindings(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings) {
  std::vector<Place*> places = placesOf(findings);
  if (places.empty()) return;
  bool macintosh = settings.macHighBit;
  CharReader reader;
  reader.configure(macintosh, settings.pcHighBit && !macintosh);
  source.rewind();
  reader.attach(&source);
  SourceLines lines(macintosh);
  auto next = places.begin();
  int64_t position = 0;
  for (int c = reader.readCharacter(); c != CharReader::kEnd && next != places.end();
       c = reader.readCharacter()) {
    ++position;
    int64_t offset = reader.bytesTaken() - 1;
    lines.take(reader.lastByte(), offset);
    for (; next != places.end() && (*next)->streamIndex() == position; ++next) {
      (*next)->sourceOffset = offset;
      (*next)->sourceLine = lines.line();
      (*next)->sourceColumn = lines.column();
    }
  }
  // What a fix run adds at the end stands just past the last character.
  for (; next != places.end() && (*next)->streamIndex() == position + 1; ++next) {
    lines.take('\0', reader.bytesTaken());
    (*next)->sourceOffset = reader.bytesTaken();
    (*next)->sourceLine = lines.line();
    (*next)->sourceColumn = lines.column();
  }
}

}  // namespace icaddlint
