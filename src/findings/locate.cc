#include "findings/locate.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "encoding/display_width.h"
#include "read/char_reader.h"

namespace icaddlint {

namespace {

// A place to locate; a dropped byte order mark is placed at the character
// after it in the stream, but located at itself. A tag's place, at its ">"
// or at the blank before its attributes, is located from the "<" before it
// through the ">" at or after it.
struct Wanted {
  Place* place;
  bool droppedMark;
  bool tag;
};

std::vector<Wanted> placesOf(std::vector<Finding>& findings) {
  std::vector<Wanted> places;
  for (Finding& finding : findings) {
    bool dropped = finding.rule == Rule::kByteOrderMarkInside;
    bool tag = namesTag(finding.rule);
    for (Place* place : {&finding.place, &finding.related})
      if (!place->wholeFile()) places.push_back({place, dropped, tag});
    for (Place& place : finding.occurrences) places.push_back({&place, dropped, tag});
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const Wanted& a, const Wanted& b) { return a.place->streamIndex() < b.place->streamIndex(); });
  return places;
}

// Where one source character stands.
struct Spot {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;
  int64_t byteColumn = 1;
  int64_t displayColumn = 1;
};

// The source's lines as its characters pass: each is taken once, with its
// byte offset, its index among the source's characters and its code point.
class SourceLines {
 public:
  explicit SourceLines(bool carriageReturnEndsLine) : carriageReturnEndsLine_(carriageReturnEndsLine) {}

  // The character at offset is taken; its line and columns are those before
  // it. False for a character of the source character taken last (more
  // characters of one replacement, more bytes of one ill-formed sequence).
  bool take(const CharReader::SourceCharacter& c) {
    if (c.offset == lastOffset_) return false;
    lastOffset_ = c.offset;
    if (c.index == lastIndex_) return false;
    // Characters the reader dropped (control characters of a decoded
    // source) still stand on the line, as editors show them: ^[.
    if (!startsLine_ && c.index > lastIndex_ + lastCharacters_) display_ += 2 * (c.index - lastIndex_ - lastCharacters_);
    lastIndex_ = c.index;
    lastCharacters_ = c.characters;
    if (startsLine_) {
      lineStartIndex_ = c.index;
      lineStartOffset_ = c.offset;
      display_ = 0;
      startsLine_ = false;
      ++line_;
    }
    spot_.offset = c.offset;
    spot_.line = line_;
    spot_.column = c.index - lineStartIndex_ + 1;
    spot_.byteColumn = c.offset - lineStartOffset_ + 1;
    spot_.displayColumn = display_ + 1;
    display_ = nextDisplayColumn(display_, c.codePoint);
    bool endsLine = c.codePoint == '\n' ? !(carriageReturnEndsLine_ && previous_ == '\r')
                                         : c.codePoint == '\r' && carriageReturnEndsLine_;
    if (endsLine) {
      startsLine_ = true;
    } else if (c.codePoint == '\n' && previous_ == '\r') {
      // The line feed of a Macintosh CR LF: its line begins after it.
      lineStartIndex_ = c.index + 1;
      lineStartOffset_ = c.offset + 1;
      display_ = 0;
    }
    previous_ = c.codePoint;
    return true;
  }
  // The character taken last.
  const Spot& spot() const { return spot_; }
  // The column of a character that was not delivered (a dropped mark),
  // which stands on the line of the one after it.
  int64_t columnOf(int64_t index) const { return index - lineStartIndex_ + 1; }
  int64_t byteColumnOf(int64_t offset) const { return offset - lineStartOffset_ + 1; }

 private:
  bool carriageReturnEndsLine_;
  int64_t lastOffset_ = -1;
  int64_t lastIndex_ = -1;
  int64_t lastCharacters_ = 1;  // the source characters the last one stands for
  bool startsLine_ = true;
  int64_t line_ = 0;
  int64_t lineStartIndex_ = 0;
  int64_t lineStartOffset_ = 0;
  int64_t display_ = 0;  // the display column (from 0) after the character taken last
  char32_t previous_ = 0;
  Spot spot_;
};

void setStart(Place& place, const Spot& spot) {
  place.sourceOffset = spot.offset;
  place.sourceLine = spot.line;
  place.sourceColumn = spot.column;
  place.sourceByteColumn = spot.byteColumn;
  place.sourceDisplayColumn = spot.displayColumn;
}

// The place's range ends after the character at spot, whose bytes end at end.
void setEnd(Place& place, const Spot& spot, int64_t end) {
  place.sourceEndOffset = end;
  place.sourceEndLine = spot.line;
  place.sourceEndColumn = spot.column + 1;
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
  // Ranges wait for their ends: a character's for the next source character
  // to begin, a tag's for its ">", which then waits the same way.
  std::vector<Place*> endsHere, endsAtTag;
  Spot last;                 // the source character taken last
  std::optional<Spot> open;  // the last "<" taken
  auto end = [&](int64_t offset) {
    for (Place* place : endsHere) setEnd(*place, last, offset);
    endsHere.clear();
  };
  auto next = places.begin();
  int64_t position = 0;
  auto waiting = [&] { return next != places.end() || !endsHere.empty() || !endsAtTag.empty(); };
  for (int c = waiting() ? reader.readCharacter() : CharReader::kEnd; c != CharReader::kEnd;
       c = waiting() ? reader.readCharacter() : CharReader::kEnd) {
    ++position;
    CharReader::SourceCharacter from = reader.lastSource();
    if (lines.take(from)) {
      end(from.offset);
      last = lines.spot();
      if (from.codePoint == '<') open = last;
      if (from.codePoint == '>') {
        endsHere.insert(endsHere.end(), endsAtTag.begin(), endsAtTag.end());
        endsAtTag.clear();
      }
    }
    for (; next != places.end() && next->place->streamIndex() == position; ++next) {
      Place& place = *next->place;
      if (next->tag) {
        setStart(place, open ? *open : last);
        (from.codePoint == '>' ? endsHere : endsAtTag).push_back(&place);
        continue;
      }
      setStart(place, last);
      if (next->droppedMark && reader.marksDropped() > 0) {
        const CharReader::SourceCharacter& mark = reader.lastDroppedMark();
        place.sourceOffset = mark.offset;
        place.sourceColumn = lines.columnOf(mark.index);
        place.sourceByteColumn = lines.byteColumnOf(mark.offset);
        place.sourceEndOffset = from.offset;
        place.sourceEndLine = place.sourceLine;
        place.sourceEndColumn = place.sourceColumn + 1;
        continue;
      }
      endsHere.push_back(&place);
    }
  }
  // What the end of the source cuts short (a tag without its ">") ends with it.
  endsHere.insert(endsHere.end(), endsAtTag.begin(), endsAtTag.end());
  end(reader.sourceBytesTaken());
  // What a fix run adds at the end stands just past the last character.
  for (; next != places.end() && next->place->streamIndex() == position + 1; ++next) {
    Place& place = *next->place;
    place.sourceOffset = reader.sourceBytesTaken();
    place.sourceLine = position == 0 ? 1 : last.line;
    place.sourceColumn = position == 0 ? 2 : last.column + 1;
    place.sourceByteColumn = position == 0 ? 2 : last.byteColumn + (place.sourceOffset - last.offset);
    place.sourceDisplayColumn = position == 0 ? 2 : last.displayColumn + 1;
    place.sourceEndOffset = place.sourceOffset;
    place.sourceEndLine = place.sourceLine;
    place.sourceEndColumn = place.sourceColumn;
  }
}

void locateFindings(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings) {
  locateFindingsByCharacter(findings, source, settings);
}

}  // namespace icaddlint
