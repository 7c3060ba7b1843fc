#include "read/char_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "encoding/characters.h"
#include "encoding/utf8_lead.h"

#include "simd/kernels.h"

namespace icaddlint {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

constexpr bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The combining marks a Latin letter may compose with; in UTF-8 they begin
// with the byte CC or CD.
constexpr bool isCombiningMark(char32_t c) { return c >= 0x300 && c <= 0x36F; }
constexpr bool beginsCombiningMark(unsigned char byte) { return byte == 0xCC || byte == 0xCD; }

// The bytes of a decoded source that stand in the stream as they are and
// need nothing from the reader: ASCII less the removed controls and "&",
// which may begin a numeric character reference.
constexpr std::array<bool, 256> makePlainBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) plain[c] = isPlainDecodedByte(c);
  return plain;
}
constexpr std::array<bool, 256> kPlainBytes = makePlainBytes();

// The plain bytes of [p, end) up to the first byte that is not plain: gives
// back that byte's place, or end. With copy they go to out too, which has
// room for end - p bytes.
template <bool copy>
const unsigned char* plainBytes(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  return copy ? simd::kernels().copyPlainBytes(p, end, out) : simd::kernels().plainBytes(p, end);
}

// The run of bytes from p that stand for themselves and need nothing from
// the reader, copied to out with copy: plain bytes, and an "&" that no "#"
// follows, as it begins no numeric reference. Gives back its end.
template <bool copy>
const unsigned char* plainRun(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  for (;;) {
    const unsigned char* stop = plainBytes<copy>(p, end, out);
    if (copy) out += stop - p;
    p = stop;
    if (end - p < 2 || *p != '&' || p[1] == '#') return p;
    if (copy) *out++ = '&';
    ++p;
  }
}

int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

Encoding decoderEncoding(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kWindows1252:
      return Encoding::kWindows1252;
    case SourceEncoding::kLatin1:
      return Encoding::kLatin1;
    case SourceEncoding::kUtf16:
      return Encoding::kUtf16LittleEndian;
    default:
      return Encoding::kUtf8;
  }
}

}  // namespace

void CharReader::configure(SourceEncoding encoding) {
  encoding_ = encoding;
  macintosh_ = encoding == SourceEncoding::kMac;
  table_ = macintosh_ ? MacHighBitTable : encoding == SourceEncoding::kCp437 ? PcHighBitTable : nullptr;
  mode_ = decodesSource(encoding) ? Mode::kDecoded : table_ != nullptr ? Mode::kTable : Mode::kBytes;
  utf16_ = encoding == SourceEncoding::kUtf16;
  resetDecoding();
}

void CharReader::startReading() {
  start_ = buffer_;
  inMemory_ = false;
  next_ = end_ = buffer_;
  bulkEnd_ = buffer_;
  pending_ = nullptr;
  takenBefore_ = 0;
  passPairs_ = false;
  resetDecoding();
}

void CharReader::attach(InputSource* source) {
  source_ = source;
  watching_ = true;
  watch_ = Utf8Watch();
  decodedFacts_ = SourceFacts();
  startReading();
}

bool CharReader::rewind() {
  watching_ = false;
  events_ = nullptr;
  startReading();
  return source_ != nullptr && source_->rewind();
}

void CharReader::resetDecoding() {
  direct_ = false;
  pairsPassed_ = 0;
  runHoldsPairs_ = false;
  noRunBefore_ = 0;
  runFrom_ = runEnd_ = leftAt_ = nullptr;
  decoding_ = decoderEncoding(encoding_);
  quick_ = encoding_ == SourceEncoding::kUtf8;
  composes_ = encoding_ == SourceEncoding::kUtf8 || utf16_;
  sourceEnded_ = false;
  firstRead_ = true;
  from_ = to_ = buffer_;
  base_ = 0;
  characters_ = 0;
  lastDroppedMark_ = SourceCharacter();
  marksDropped_ = 0;
  referenceState_ = 0;
  segmentCount_ = 1;
  segment_ = 0;
  stops_.clear();
  nextStop_ = 0;
  batchOffset_ = batchIndex_ = 0;
  if (mode_ != Mode::kDecoded) return;
  if (text_ == nullptr) {
    text_ = std::make_unique<unsigned char[]>(kTextRoom);
    replacements_ = std::make_unique<CachedReplacement[]>(kCachedReplacements);
    // A few past the limit: the character after an "&" may pass it.
    segments_ = std::make_unique<Segment[]>(kSegmentLimit + 4);
  }
  segments_[0] = Segment();
  batch_ = next_ = out_ = textEnd_ = text_.get();
  bulkEnd_ = next_;
}

bool CharReader::refill() {
  if (source_ == nullptr) return false;
  takenBefore_ += end_ - start_;
  start_ = end_;
  if (inMemory_) return false;  // all taken at once
  // Bytes that lie in memory are read where they lie. The scan only reads
  // them (through a pointer it may not write through).
  if (std::string_view bytes = source_->takeInMemory(); !bytes.empty()) {
    inMemory_ = true;
    start_ = reinterpret_cast<const unsigned char*>(bytes.data());
    next_ = const_cast<unsigned char*>(start_);
    end_ = next_ + bytes.size();
    bulkEnd_ = end_;
    return true;
  }
  std::size_t got = source_->read(buffer_, kBufferSize);
  start_ = buffer_;
  next_ = buffer_;
  end_ = buffer_ + got;
  bulkEnd_ = end_;
  return got > 0;
}

int CharReader::readTranslated() {
  for (;;) {
    if (pending_ != nullptr && *pending_ != '\0') return static_cast<unsigned char>(*pending_++);
    pending_ = nullptr;
    int c = readByte();
    if (c == kEnd) return kEnd;
    if (c <= 8 || c == 11 || (c >= 14 && c <= 31)) c = 255;
    if (c > 127) {
      const char* replacement = table_[c - 128];
      c = static_cast<unsigned char>(replacement[0]);
      if (c != 0) pending_ = replacement + 1;
    } else if (c == 13 && macintosh_) {
      c = 10;
    }
    if (c != 0) return c;
  }
}

SourceFacts CharReader::facts() const { return mode_ == Mode::kDecoded ? decodedFacts_ : watch_.facts(); }

void CharReader::Utf8Watch::take(unsigned char byte, int64_t offset) {
  if (expected_ != 0) {
    if (offset == lastOffset_ + 1 && byte >= low_ && byte <= high_) {
      lastOffset_ = offset;
      low_ = 0x80;
      high_ = 0xBF;
      if (--expected_ == 0) ++facts_.utf8Sequences;
      return;
    }
    // Broken off: the bytes so far are one ill-formed sequence, and this
    // byte starts afresh.
    ++facts_.illFormedUtf8;
    expected_ = 0;
  }
  lastOffset_ = offset;
  const Utf8Lead lead = utf8Lead(byte);
  if (lead.length < 2) {
    ++facts_.illFormedUtf8;
    return;
  }
  expected_ = lead.length - 1u;
  low_ = lead.low;
  high_ = lead.high;
}

SourceFacts CharReader::Utf8Watch::facts() const {
  SourceFacts facts = facts_;
  if (expected_ != 0) ++facts.illFormedUtf8;  // cut by the end of the source
  return facts;
}

// A decoded source: the scan takes the batch in bulk up to the next stop;
// what waits there is done when the character at it is read.
int CharReader::readDecoded() {
  for (;;) {
    if (direct_) {
      if (next_ < textEnd_) {
        unsigned char c = *next_;
        if (kPlainBytes[c] || (c == '&' && textEnd_ - next_ >= 2 && next_[1] != '#')) {
          ++next_;
          return c;
        }
      }
      // The rest of the run is decoded from here, its pairs not passed with it.
      characters_ -= (textEnd_ - next_) + pairsPassed_;
      if (watching_) decodedFacts_.utf8Sequences += pairsPassed_;
      if (runHoldsPairs_ && next_ != textEnd_ && *next_ >= 0x80) {
        leftAt_ = next_;
        // A character the walk does not pass: text with such characters
        // is decoded into text_ for a while before a run is tried again.
        if (!(isTwoByteLead(*next_) && textEnd_ - next_ >= 2 && isContinuationByte(next_[1]) &&
              replacementFor(static_cast<char32_t>((next_[0] & 0x1Fu) << 6 | (next_[1] & 0x3Fu))).entity))
          noRunBefore_ = batchOffset_ + (next_ - batch_) + kNoRunAfterStop;
      }
      pairsPassed_ = 0;
      runHoldsPairs_ = false;
      from_ = next_;
      direct_ = false;
      batch_ = textEnd_ = next_;
    } else {
      auto here = static_cast<uint32_t>(next_ - batch_);
      while (nextStop_ < stops_.size() && stops_[nextStop_].at == here) applyStop(stops_[nextStop_++]);
      bulkEnd_ = nextStop_ < stops_.size() ? batch_ + stops_[nextStop_].at : textEnd_;
      if (next_ < bulkEnd_) return *next_++;
    }
    if (!decodeBatch()) {
      bulkEnd_ = next_;
      return kEnd;
    }
  }
}

// In a run of ASCII the window reaches to its first byte that needs the
// reader.
void CharReader::widenWindow() { bulkEnd_ = plainRun<false>(next_, textEnd_, nullptr); }

// Decodes the next batch, once the last is used up; false at the end of the
// source. A long run of bytes that need nothing is the batch by itself;
// shorter ones are copied into text_ between the replacements. A batch
// never ends just after an "&", so that whether it begins a numeric
// reference is known when the "&" is read.
bool CharReader::decodeBatch() {
  if (from_ == to_ && !readSource()) return false;
  batchOffset_ = base_ + (from_ - buffer_);
  batchIndex_ = characters_;
  segments_[0] = Segment();
  segmentCount_ = 1;
  segment_ = 0;
  stops_.clear();
  nextStop_ = 0;
  // A long run of ASCII (or of the source as it stands, when pairs are
  // passed whole) is handed out where it stands.
  if (!utf16_ && referenceState_ == 0 &&
      (kPlainBytes[*from_] || (passPairs_ && isTwoByteLead(*from_) && from_ != leftAt_)) &&
      (!passPairs_ || base_ + (from_ - buffer_) >= noRunBefore_)) {
    const unsigned char* stop = runFrom_ == from_ ? runEnd_ : handedOutRunEnd(from_);
    runFrom_ = nullptr;
    if (static_cast<std::size_t>(stop - from_) >= kRunHandedOut) {
      direct_ = true;
      batch_ = next_ = buffer_ + (from_ - buffer_);  // from_ as a pointer the scan may consume through
      bulkEnd_ = next_;
      textEnd_ = buffer_ + (stop - buffer_);
      characters_ += stop - from_;  // less the pairs passed, when the run ends
      runHoldsPairs_ = passPairs_;
      pairsPassed_ = 0;
      from_ = stop;
      return true;
    }
  }
  runFrom_ = nullptr;
  unsigned char* const text = text_.get();
  batch_ = next_ = out_ = text;
  for (;;) {
    auto used = static_cast<std::size_t>(out_ - text);
    if (referenceState_ != 1 && (used >= kTextLimit || segmentCount_ >= kSegmentLimit)) break;
    if (from_ == to_ && !readSource()) break;
    if (passPairs_ && referenceState_ == 0 && out_ != text && base_ + (from_ - buffer_) >= noRunBefore_ &&
        (kPlainBytes[*from_] || isTwoByteLead(*from_))) {
      // A run long enough to be handed out ends the batch, to be the next.
      const unsigned char* stop = handedOutRunEnd(from_);
      if (static_cast<std::size_t>(stop - from_) >= kRunHandedOut) {
        runFrom_ = from_;
        runEnd_ = stop;
        break;
      }
    }
    if (quick_ && referenceState_ == 0 && to_ - from_ >= 64) {
      // Where runs are handed out with their pairs, the batch looks for one
      // every few hundred bytes.
      unsigned char* limit = text + kTextLimit;
      if (passPairs_) limit = std::min(limit, out_ + kRunHandedOut);
      if (translateQuickly(limit)) break;
      if (out_ - text >= static_cast<std::ptrdiff_t>(kTextLimit)) continue;
    }
    if (!utf16_ && referenceState_ == 0) {
      // A run that goes on past kRunHandedOut ends the batch, to be the next.
      std::size_t room = std::min(kTextLimit - used, static_cast<std::size_t>(to_ - from_));
      bool longRun = room > kRunHandedOut;
      const unsigned char* limit = from_ + (longRun ? kRunHandedOut : room);
      const unsigned char* stop = plainRun<true>(from_, limit, out_);
      bool goesOn = longRun && stop == limit;
      // A letter that a combining mark may follow, here or in bytes not yet
      // read, is decoded with its marks.
      if (composes_ && stop != from_ && isAsciiLetter(stop[-1]) &&
          (stop == to_ || beginsCombiningMark(*stop)))
        --stop;
      auto copied = stop - from_;
      out_ += copied;
      characters_ += copied;
      from_ = stop;
      if (goesOn) break;
      if (from_ == to_ || out_ - text >= static_cast<std::ptrdiff_t>(kTextLimit)) continue;
    }
    // The commonest character that is not ASCII, two bytes of UTF-8 with an
    // entity and no mark after it, is written here.
    if (referenceState_ == 0 && decoding_ == Encoding::kUtf8 && to_ - from_ >= 3) {
      unsigned char lead = from_[0];
      unsigned char second = from_[1];
      if (isTwoByteLead(lead) && isContinuationByte(second) && !beginsCombiningMark(from_[2])) {
        auto c = static_cast<char32_t>((lead & 0x1Fu) << 6 | (second & 0x3Fu));
        const CachedReplacement& replacement = replacementFor(c);
        if (replacement.entity) {
          addSegment(textAt(), base_ + (from_ - buffer_), characters_, replacement.size, 2, 1, c, false);
          std::memcpy(out_, replacement.text, sizeof replacement.text);  // text_ has room past its limit
          out_ += replacement.size;
          if (watching_) ++decodedFacts_.utf8Sequences;
          from_ += 2;
          ++characters_;
          continue;
        }
      }
    }
    // Only at the end of the source is nothing more to be had.
    if (!translateOne()) readSource();
  }
  textEnd_ = out_;
  return true;
}

// The end of the run that may be handed out from p, a plain byte or, when
// pairs are passed whole, the lead of two bytes.
const unsigned char* CharReader::handedOutRunEnd(const unsigned char* p) {
  if (passPairs_) {
    // The walk checks the characters above ASCII itself and stops at any
    // it does not pass. The run holds no combining mark, which composes
    // with what is before it, and ends after an ASCII byte that is no
    // letter, so that no character is cut and none takes a mark after it.
    const unsigned char* stop = to_ - p > kLongestRunWithPairs ? p + kLongestRunWithPairs : to_;
    for (int mark : {0xCC, 0xCD}) {
      const void* found = std::memchr(p, mark, static_cast<std::size_t>(stop - p));
      if (found != nullptr) stop = static_cast<const unsigned char*>(found);
    }
    while (stop != p && (stop[-1] >= 0x80 || isAsciiLetter(stop[-1]))) --stop;
    return stop;
  }
  const unsigned char* stop = simd::kernels().endOfAscii(p, to_);
  if (composes_ && isAsciiLetter(stop[-1]) && (stop == to_ || beginsCombiningMark(*stop))) --stop;
  return stop;
}

// The commonest text of UTF-8, plain bytes and characters of two bytes with
// an entity and no mark after them, many bytes at a time (see
// simd::QuickTranslation). Stops at anything else, at the ends of text_ and
// of the bytes read, and after a run that goes on past kRunHandedOut, which
// ends the batch: true then.
bool CharReader::translateQuickly(const unsigned char* textLimit) {
  simd::QuickTranslation t;
  t.p = t.from = from_;
  t.to = to_;
  t.out = out_;
  t.textLimit = textLimit;
  t.text = text_.get();
  t.runHandedOut = static_cast<std::ptrdiff_t>(kRunHandedOut);
  t.segments = segments_.get();
  t.segmentCount = segmentCount_;
  t.segmentLimit = kSegmentLimit;
  t.firstIndex = characters_ - batchIndex_;
  t.firstOffset = base_ + (from_ - buffer_) - batchOffset_;
  t.replacements = replacements_.get();
  t.replacementCount = kCachedReplacements;
  const auto translate = simd::kernels().translateQuickly;
  for (;;) {
    translate(t);
    if (t.uncached == kBeyondUnicode) break;
    replacementFor(t.uncached);  // now in the table: go on
  }
  segmentCount_ = t.segmentCount;
  if (watching_) decodedFacts_.utf8Sequences += t.twoByteCharacters;
  characters_ += (t.p - from_) - t.twoByteCharacters;
  from_ = t.p;
  out_ = t.out;
  return t.goesOn;
}

// Keeps the bytes not yet decoded at the start of the buffer and reads more
// after them; false at the end of the source. The byte order of UTF-16 is
// that of the byte order mark, little-endian without one.
bool CharReader::readSource() {
  if (sourceEnded_ || source_ == nullptr) {
    sourceEnded_ = true;
    return false;
  }
  auto kept = static_cast<std::size_t>(to_ - from_);
  base_ += from_ - buffer_;
  std::memmove(buffer_, from_, kept);
  std::size_t got = source_->read(buffer_ + kept, kBufferSize - kept);
  from_ = buffer_;
  to_ = buffer_ + kept + got;
  if (firstRead_ && utf16_)
    decoding_ = encodingOfByteOrderMark(buffer_, got) == Encoding::kUtf16BigEndian
                    ? Encoding::kUtf16BigEndian
                    : Encoding::kUtf16LittleEndian;
  firstRead_ = false;
  if (got == 0) sourceEnded_ = true;
  return got > 0;
}

// The character or ill-formed sequence at p; false when the bytes read so
// far end inside it.
bool CharReader::decodeOne(const unsigned char* p, DecodedItem& item) const {
  auto available = static_cast<std::size_t>(to_ - p);
  if (!utf16_) {
    unsigned char lead = p[0];
    if (lead < 0x80 ||
        (decoding_ == Encoding::kUtf8 && isTwoByteLead(lead) && available >= 2 && isContinuationByte(p[1]))) {
      bool two = lead >= 0x80;
      item.codePoint = two ? static_cast<char32_t>((lead & 0x1Fu) << 6 | (p[1] & 0x3Fu)) : lead;
      item.length = two ? 2 : 1;
      item.illFormed = false;
      item.bytes[0] = lead;
      item.bytes[1] = two ? p[1] : 0;
      return true;
    }
  }
  // Four bytes settle any character of either encoding.
  Decoder decoder(decoding_);
  std::size_t size = std::min<std::size_t>(available, 4);
  decoder.feed(p, size);
  if (size == available && sourceEnded_) decoder.finish();
  return decoder.next(item);
}

// Decodes the character at from_, with the combining marks that compose with
// it, into text_; false when more bytes are needed first.
bool CharReader::translateOne() {
  DecodedItem item;
  if (!decodeOne(from_, item)) return false;
  char32_t c = item.codePoint;
  std::size_t sourceLength = item.length;
  std::size_t characters = 1;
  bool mayTakeMarks = c < 0x80 ? isAsciiLetter(static_cast<int>(c)) : c != kByteOrderMark;
  if (composes_ && !item.illFormed && mayTakeMarks) {
    for (;;) {
      const unsigned char* next = from_ + sourceLength;
      if (next == to_) {
        if (!sourceEnded_) return false;
        break;
      }
      if (!utf16_ && !beginsCombiningMark(*next)) break;
      DecodedItem mark;
      if (!decodeOne(next, mark)) return false;
      if (mark.illFormed || !isCombiningMark(mark.codePoint)) break;
      std::optional<char32_t> composed = composeLatin(c, mark.codePoint);
      if (!composed || entityReference(*composed).empty()) break;
      c = *composed;
      sourceLength += mark.length;
      ++characters;
    }
  }

  const int64_t offset = base_ + (from_ - buffer_);
  const int64_t index = characters_;
  const uint32_t at = textAt();
  from_ += sourceLength;
  characters_ += static_cast<int64_t>(characters);
  if (item.illFormed) {
    followReference(kBeyondUnicode, at);
    if (utf16_) {
      // A surrogate without its partner is written as a reference to the
      // code unit; an odd byte at the end stays as it stands, as an
      // ill-formed byte of the other encodings does.
      addEvent(at, SourceEvent::Kind::kIllFormedUtf16, packedBytes(item.bytes, item.length));
      if (item.length < 2) {
        *out_++ = item.bytes[0];
        addSegment(at, offset, index, 1, 1, 1, item.bytes[0], true);
        return true;
      }
      bool big = decoding_ == Encoding::kUtf16BigEndian;
      unsigned high = item.bytes[big ? 0 : 1];
      unsigned low = item.bytes[big ? 1 : 0];
      const CachedReplacement& unit = replacementFor(static_cast<char32_t>(high << 8 | low));
      std::memcpy(out_, unit.text, unit.size);
      out_ += unit.size;
      addSegment(at, offset, index, unit.size, item.length, 1, item.codePoint, false);
      return true;
    }
    bool utf8 = encoding_ == SourceEncoding::kUtf8;
    if (watching_ && utf8) ++decodedFacts_.illFormedUtf8;
    addEvent(at, utf8 ? SourceEvent::Kind::kIllFormedUtf8 : SourceEvent::Kind::kUndefinedByte,
             utf8 ? packedBytes(item.bytes, item.length) : item.bytes[0]);
    std::memcpy(out_, item.bytes, item.length);
    out_ += item.length;
    addSegment(at, offset, index, item.length, item.length, 1, item.bytes[0], true);
    return true;
  }
  followReference(item.codePoint, at);
  if (c == kByteOrderMark) {
    Stop& stop = stops_.emplace_back();
    stop.at = at;
    stop.kind = Stop::Kind::kDroppedMark;
    stop.mark = {offset, index, c};
    addEvent(at,
             offset == 0 ? SourceEvent::Kind::kByteOrderMarkAtStart : SourceEvent::Kind::kByteOrderMarkInside,
             c);
    addSegment(at, offset, index, 0, sourceLength, 1, c, false);
    return true;
  }
  if (c < 0x80) {
    if (isRemovedControl(c)) {
      addSegment(at, offset, index, 0, sourceLength, 1, c, false);
      return true;
    }
    *out_++ = static_cast<unsigned char>(c);
    if (utf16_) addSegment(at, offset, index, 1, sourceLength, 1, c, false);
    return true;
  }
  if (watching_ && encoding_ == SourceEncoding::kUtf8 && item.codePoint >= 0x80)
    ++decodedFacts_.utf8Sequences;
  const CachedReplacement& replacement = replacementFor(c);
  if (!replacement.entity) addEvent(at, SourceEvent::Kind::kNoEntity, c);
  std::memcpy(out_, replacement.text, replacement.size);
  out_ += replacement.size;
  addSegment(at, offset, index, replacement.size, sourceLength, characters, item.codePoint, false);
  return true;
}

void CharReader::addSegment(uint32_t at, int64_t offset, int64_t index, std::size_t length,
                            std::size_t sourceLength, std::size_t characters, char32_t codePoint,
                            bool bytes) {
  Segment& segment = segments_[segmentCount_++];
  segment.at = at;
  segment.offset = static_cast<uint32_t>(offset - batchOffset_);
  segment.index = static_cast<uint32_t>(index - batchIndex_);
  segment.codePoint = codePoint;
  segment.length = static_cast<uint16_t>(length);
  segment.sourceLength = static_cast<uint16_t>(sourceLength);
  segment.characters = static_cast<uint16_t>(characters);
  segment.bytes = bytes;
}

void CharReader::addEvent(uint32_t at, SourceEvent::Kind kind, uint32_t code) {
  Stop& stop = stops_.emplace_back();
  stop.at = at;
  stop.kind = Stop::Kind::kEvent;
  stop.event = kind;
  stop.code = code;
}

const CharReader::CachedReplacement& CharReader::replacementFor(char32_t c) {
  CachedReplacement& entry = replacements_[c % kCachedReplacements];
  if (entry.codePoint != c) {
    ReplacementText replacement = replacementText(c);
    std::string_view text = replacement.view();
    entry.codePoint = c;
    entry.size = static_cast<uint8_t>(text.size());
    entry.entity = replacement.isEntity();
    std::memcpy(entry.text, text.data(), text.size());
  }
  return entry;
}

// Follows the source's characters through "&#" and digits to ";"; at is
// where the character stands in text_. Where the scan meets the "&" is
// noted when it reads it, and only for a "&" that "#" follows.
void CharReader::followReference(char32_t c, uint32_t at) {
  if (c == '&') {
    referenceState_ = 1;
    referenceAt_ = at;
    return;
  }
  int state = referenceState_;
  referenceState_ = 0;
  int digit = hexDigit(c);
  bool decimal = c >= '0' && c <= '9';
  switch (state) {
    case 1:
      if (c == '#') {
        referenceState_ = 2;
        Stop& stop = stops_.emplace_back();
        stop.at = referenceAt_;
        stop.kind = Stop::Kind::kReferenceStart;
      }
      return;
    case 2:
      if (c == 'x' || c == 'X') {
        referenceState_ = 3;
        referenceValue_ = 0;
      } else if (decimal) {
        referenceState_ = 4;
        referenceValue_ = static_cast<uint32_t>(digit);
      }
      return;
    case 3:
    case 5:
    case 4: {
      if (c == ';' && state != 3) {
        addEvent(at, SourceEvent::Kind::kNumericReference, referenceValue_);
        return;
      }
      bool hexadecimal = state != 4;
      if (hexadecimal ? digit < 0 : !decimal) return;
      uint32_t value = referenceValue_ * (hexadecimal ? 16 : 10) + static_cast<uint32_t>(digit);
      referenceValue_ = value < kBeyondUnicode && referenceValue_ < kBeyondUnicode ? value : kBeyondUnicode;
      referenceState_ = hexadecimal ? 5 : 4;
      return;
    }
    default:
      return;
  }
}

// What waits for the character at which the scan now stands.
void CharReader::applyStop(const Stop& stop) {
  switch (stop.kind) {
    case Stop::Kind::kEvent:
      if (stop.event != SourceEvent::Kind::kNumericReference) {
        report(stop.event, stop.code);
      } else if (events_ != nullptr) {
        report(stop.event, stop.code, referencePosition_, referenceLine_, referenceIndex_);
      }
      return;
    case Stop::Kind::kReferenceStart:
      referencePosition_ = scan_ != nullptr ? scan_->position + 1 : 0;
      referenceLine_ = scan_ != nullptr ? scan_->line : 0;
      referenceIndex_ = scan_ != nullptr ? scan_->index() + 1 : 0;
      return;
    case Stop::Kind::kDroppedMark:
      ++marksDropped_;
      lastDroppedMark_ = stop.mark;
      return;
  }
}

void CharReader::report(SourceEvent::Kind kind, uint32_t code, int64_t position, int64_t line,
                        int64_t index) {
  if (events_ == nullptr) return;
  SourceEvent event;
  event.kind = kind;
  event.code = code;
  event.position = position;
  event.line = line;
  event.index = index;
  events_->take(event);
}

CharReader::SourceCharacter CharReader::lastSource() const {
  if (mode_ != Mode::kDecoded) {
    int64_t offset = bytesTaken() - 1;
    return {offset, offset, next_[-1], 1};
  }
  auto at = static_cast<uint32_t>(next_ - 1 - batch_);
  const Segment& segment = segmentAt(at);
  int64_t offset = batchOffset_ + segment.offset;
  int64_t index = batchIndex_ + segment.index - (direct_ ? pairsPassed_ : 0);
  uint32_t into = at - segment.at;
  if (into < segment.length) {
    if (segment.bytes) return {offset + into, index, next_[-1], 1};
    return {offset, index, segment.codePoint, segment.characters};
  }
  uint32_t past = into - segment.length;
  return {offset + segment.sourceLength + past, index + segment.characters + past, next_[-1], 1};
}

int64_t CharReader::sourceBytesTaken() const {
  if (mode_ != Mode::kDecoded) return bytesTaken();
  if (next_ == textEnd_) return base_ + (from_ - buffer_);
  if (next_ == batch_) return batchOffset_;
  auto at = static_cast<uint32_t>(next_ - 1 - batch_);
  const Segment& segment = segmentAt(at);
  int64_t offset = batchOffset_ + segment.offset;
  uint32_t into = at - segment.at;
  if (into < segment.length) return offset + (segment.bytes ? into + 1 : segment.sourceLength);
  return offset + segment.sourceLength + (into - segment.length) + 1;
}

}  // namespace icaddlint
