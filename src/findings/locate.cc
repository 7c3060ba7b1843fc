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
  std::stable_sort(places.begin(), places.end(), [](const Wanted& a, const Wanted& b) {
    return a.place->streamIndex() < b.place->streamIndex();
  });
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
    if (!startsLine_ && c.index > lastIndex_ + lastCharacters_)
      display_ += 2 * (c.index - lastIndex_ - lastCharacters_);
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
  // Lines that end in the bytes skipped, the last of which, at offset,
  // ends one: the next character taken begins a line.
  void skipLines(int64_t ends, int64_t offset) {
    line_ += ends - (startsLine_ ? 0 : 1);
    startsLine_ = true;
    lastOffset_ = lastIndex_ = offset;
    lastCharacters_ = 1;
    previous_ = '\n';
    spot_ = {offset, line_, 0, 0, 0};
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

namespace {

// The characters of a source as the reader gives them.
class ReaderCharacters {
 public:
  ReaderCharacters(InputSource& source, SourceEncoding encoding) {
    reader_.configure(encoding);
    source.rewind();
    reader_.attach(&source);
  }
  bool next() { return reader_.readCharacter() != CharReader::kEnd; }
  CharReader::SourceCharacter source() const { return reader_.lastSource(); }
  int64_t marksDropped() const { return reader_.marksDropped(); }
  const CharReader::SourceCharacter& lastDroppedMark() const { return reader_.lastDroppedMark(); }
  int64_t bytesTaken() const { return reader_.sourceBytesTaken(); }
  // Nothing is skipped: every character is taken.
  bool skip(int64_t, SourceLines&) { return false; }

 private:
  CharReader reader_;
};

// The bytes of an untranslated source, each a character; runs of them
// that hold no place are taken a block at a time.
class ByteCharacters {
 public:
  explicit ByteCharacters(InputSource& source) : source_(source), block_(std::size_t{1} << 16) {
    source.rewind();
  }
  bool next() {
    if (at_ == size_ && !refill()) return false;
    ++at_;
    return true;
  }
  CharReader::SourceCharacter source() const {
    int64_t offset = blockStart_ + static_cast<int64_t>(at_) - 1;
    return {offset, offset, block_[at_ - 1], 1};
  }
  int64_t marksDropped() const { return 0; }
  const CharReader::SourceCharacter& lastDroppedMark() const { return none_; }
  int64_t bytesTaken() const { return blockStart_ + static_cast<int64_t>(at_); }
  // Takes the whole lines before the byte at offset into lines at once, as
  // far as the block holds them, unless the last "<" among them would be
  // lost: the last line's bytes are taken one by one, for their columns,
  // and so is the block's last byte, which may be the source's.
  bool skip(int64_t offset, SourceLines& lines) {
    if (at_ == size_ && !refill()) return false;
    const unsigned char* from = block_.data() + at_;
    int64_t room = std::min<int64_t>(offset - bytesTaken(), static_cast<int64_t>(size_ - at_));
    if (room < 64) return false;
    auto n = static_cast<std::size_t>(room);
    std::size_t head = n;
    while (head > 0 && from[head - 1] != '\n') --head;
    if (head == 0 || head == size_ - at_) return false;
    bool openInHead = std::memchr(from, '<', head) != nullptr;
    if (openInHead && std::memchr(from + head, '<', n - head) == nullptr) return false;
    int64_t ends = 0;
    for (const unsigned char* p = from; p < from + head; ++p) {
      p = static_cast<const unsigned char*>(std::memchr(p, '\n', head - static_cast<std::size_t>(p - from)));
      if (p == nullptr) break;
      ++ends;
    }
    lines.skipLines(ends, blockStart_ + static_cast<int64_t>(at_ + head) - 1);
    at_ += head;
    return true;
  }

 private:
  bool refill() {
    blockStart_ += static_cast<int64_t>(size_);
    size_ = source_.read(block_.data(), block_.size());
    at_ = 0;
    return size_ > 0;
  }

  InputSource& source_;
  std::vector<unsigned char> block_;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  int64_t blockStart_ = 0;
  CharReader::SourceCharacter none_;
};

template <typename Characters>
void locateIn(std::vector<Wanted>& places, Characters& characters, bool carriageReturnEndsLine) {
  SourceLines lines(carriageReturnEndsLine);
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
  while (waiting()) {
    // Between places nothing waits: what lies before the next one may be
    // taken at once.
    if (endsHere.empty() && endsAtTag.empty() && next != places.end() &&
        characters.skip(next->place->streamIndex() - 1, lines)) {
      position = characters.bytesTaken();
      last = lines.spot();
      continue;
    }
    if (!characters.next()) break;
    ++position;
    CharReader::SourceCharacter from = characters.source();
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
      if (next->droppedMark && characters.marksDropped() > 0) {
        const CharReader::SourceCharacter& mark = characters.lastDroppedMark();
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
  end(characters.bytesTaken());
  // What a fix run adds at the end stands just past the last character.
  for (; next != places.end() && next->place->streamIndex() == position + 1; ++next) {
    Place& place = *next->place;
    place.sourceOffset = characters.bytesTaken();
    place.sourceLine = position == 0 ? 1 : last.line;
    place.sourceColumn = position == 0 ? 2 : last.column + 1;
    place.sourceByteColumn = position == 0 ? 2 : last.byteColumn + (place.sourceOffset - last.offset);
    place.sourceDisplayColumn = position == 0 ? 2 : last.displayColumn + 1;
    place.sourceEndOffset = place.sourceOffset;
    place.sourceEndLine = place.sourceLine;
    place.sourceEndColumn = place.sourceColumn;
  }
}

}  // namespace

void locateFindingsByCharacter(std::vector<Finding>& findings, InputSource& source,
                               const RunSettings& settings) {
  std::vector<Wanted> places = placesOf(findings);
  if (places.empty()) return;
  SourceEncoding encoding = settings.encoding;
  ReaderCharacters characters(source, encoding);
  locateIn(places, characters, encoding == SourceEncoding::kMac);
}

void locateFindings(std::vector<Finding>& findings, InputSource& source, const RunSettings& settings) {
  if (settings.encoding != SourceEncoding::kNone)
    return locateFindingsByCharacter(findings, source, settings);
  std::vector<Wanted> places = placesOf(findings);
  if (places.empty()) return;
  ByteCharacters characters(source);
  locateIn(places, characters, false);
}

}  // namespace icaddlint
