#include "read/char_reader.h"

#include <array>

#include "encoding/characters.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace icaddlint {

namespace {

// deliver()'s answer for a character that is dropped from the stream.
constexpr int kDropped = -2;

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kBeyondUnicode = 0x110000;

// The control characters that the stream never holds: tab, line feed, form
// feed and carriage return stay.
constexpr bool isRemovedControl(char32_t c) { return c <= 8 || c == 11 || (c >= 14 && c <= 31); }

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
  for (int c = 0; c < 128; ++c) plain[c] = !isRemovedControl(static_cast<char32_t>(c)) && c != '&';
  return plain;
}
constexpr std::array<bool, 256> kPlainBytes = makePlainBytes();

#if defined(__x86_64__)
// The bytes that end the window in groups of high halves that share their
// low halves that end it: a byte ends it when its high half's group is
// among its low half's groups, which a byte shuffle looks up 32 at a time.
struct HalfGroups {
  std::array<unsigned char, 16> low{};
  std::array<unsigned char, 16> high{};
};

constexpr HalfGroups makeHalfGroups() {
  std::array<uint16_t, 8> rows{};
  int count = 0;
  HalfGroups groups;
  for (int high = 0; high < 16; ++high) {
    uint16_t row = 0;
    for (int low = 0; low < 16; ++low)
      if (!kPlainBytes[static_cast<std::size_t>(high * 16 + low)]) row = static_cast<uint16_t>(row | 1 << low);
    if (row == 0) continue;
    int g = 0;
    while (g < count && rows[static_cast<std::size_t>(g)] != row) ++g;
    if (g == count) rows[static_cast<std::size_t>(count++)] = row;
    groups.high[static_cast<std::size_t>(high)] = static_cast<unsigned char>(1 << g);
  }
  for (int g = 0; g < count; ++g)
    for (int low = 0; low < 16; ++low)
      if ((rows[static_cast<std::size_t>(g)] >> low) & 1)
        groups.low[static_cast<std::size_t>(low)] = static_cast<unsigned char>(groups.low[static_cast<std::size_t>(low)] | 1 << g);
  return groups;
}
constexpr HalfGroups kHalfGroups = makeHalfGroups();

constexpr bool halfGroupsAreExact() {
  for (std::size_t c = 0; c < 256; ++c)
    if (((kHalfGroups.high[c >> 4] & kHalfGroups.low[c & 15]) != 0) == kPlainBytes[c]) return false;
  return true;
}
static_assert(halfGroupsAreExact());

__attribute__((target("avx2"))) const unsigned char* endOfPlainThirtyTwoAtATime(const unsigned char* p,
                                                                               const unsigned char* end) {
  const __m256i lowGroups = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.low.data())));
  const __m256i highGroups = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHalfGroups.high.data())));
  const __m256i halfMask = _mm256_set1_epi8(0x0f);
  for (; end - p >= 32; p += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i low = _mm256_shuffle_epi8(lowGroups, _mm256_and_si256(bytes, halfMask));
    __m256i high = _mm256_shuffle_epi8(highGroups, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask));
    __m256i plain = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    if (auto stops = ~static_cast<uint32_t>(_mm256_movemask_epi8(plain)); stops != 0)
      return p + __builtin_ctz(stops);
  }
  return p;
}
#endif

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

void CharReader::configure(bool macintosh, bool pc) {
  configure(macintosh ? SourceEncoding::kMac : pc ? SourceEncoding::kCp437 : SourceEncoding::kNone);
}

void CharReader::attach(InputSource* source) {
  source_ = source;
  next_ = end_ = buffer_;
  bulkEnd_ = buffer_;
  pending_ = nullptr;
  takenBefore_ = 0;
  watching_ = true;
  watch_ = Utf8Watch();
  decodedFacts_ = SourceFacts();
  resetDecoding();
}

bool CharReader::rewind() {
  next_ = end_ = buffer_;
  bulkEnd_ = buffer_;
  pending_ = nullptr;
  takenBefore_ = 0;
  watching_ = false;
  events_ = nullptr;
  resetDecoding();
  return source_ != nullptr && source_->rewind();
}

void CharReader::resetDecoding() {
  decoder_ = Decoder(decoderEncoding(encoding_));
  decoder_.feed(buffer_, 0);  // so that its offsets count from the buffer's start
  sourceEnded_ = false;
  windowEnd_ = buffer_;
  holding_ = false;
  pendingBytes_ = false;
  inReplacement_ = false;
  last_ = Item();
  fromBuffer_ = false;
  extraBytes_ = 0;
  lastDroppedMark_ = SourceCharacter();
  marksDropped_ = 0;
  referenceState_ = 0;
}

bool CharReader::refill() {
  if (source_ == nullptr) return false;
  takenBefore_ += end_ - buffer_;
  std::size_t got = source_->read(buffer_, kBufferSize);
  next_ = buffer_;
  end_ = buffer_ + got;
  bulkEnd_ = mode_ == Mode::kDecoded ? buffer_ : end_;
  windowEnd_ = buffer_;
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

CharReader::SourceCharacter CharReader::lastSource() const {
  if (inReplacement_) {
    if (!pendingBytes_) return {static_cast<int64_t>(last_.decoded.offset), last_.index, last_.decoded.codePoint};
    int64_t byte = next_ - replacement_ - 1;
    return {static_cast<int64_t>(last_.decoded.offset) + byte, last_.index, next_[-1]};
  }
  if (mode_ != Mode::kDecoded || fromBuffer_) {
    int64_t offset = bytesTaken() - 1;
    int64_t index = mode_ == Mode::kDecoded ? offset - extraBytes_ : offset;
    return {offset, index, next_[-1]};
  }
  return {static_cast<int64_t>(last_.decoded.offset), last_.index, last_.decoded.codePoint};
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
  low_ = 0x80;
  high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    expected_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    expected_ = 2;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    expected_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    ++facts_.illFormedUtf8;
  }
}

SourceFacts CharReader::Utf8Watch::facts() const {
  SourceFacts facts = facts_;
  if (expected_ != 0) ++facts.illFormedUtf8;  // cut by the end of the source
  return facts;
}

// A decoded source. The bytes of the window pass as they are; everything
// else is taken as one character (or ill-formed sequence) at a time. The
// rest of a replacement of several characters is the window until it is
// used up, so that its letters too may be taken in bulk; then the window
// is the source's again.
int CharReader::readDecoded() {
  for (;;) {
    if (inReplacement_) {
      inReplacement_ = false;
      next_ = resumeAt_;
      openWindow();
    }
    if (next_ < bulkEnd_) {
      fromBuffer_ = true;
      return *next_++;
    }
    Item item;
    if (!takeItem(item)) {
      bulkEnd_ = next_;
      return kEnd;
    }
    int c = deliver(item);
    openWindow();
    if (c != kDropped) return c;
  }
}

// The next character of the source, or false at its end: one held back, an
// ASCII byte straight from the buffer, or what the decoder makes of the
// bytes that follow.
bool CharReader::takeItem(Item& item) {
  if (holding_) {
    item = held_;
    holding_ = false;
    return true;
  }
  for (;;) {
    if (!utf16_ && next_ != end_ && *next_ < 0x80 && !decoder_.midSequence()) {
      DecodedItem& decoded = item.decoded;
      decoded.offset = static_cast<uint64_t>(bytesTaken());
      decoded.codePoint = *next_;
      decoded.length = 1;
      decoded.illFormed = false;
      decoded.bytes[0] = *next_;
      ++next_;
      item.index = static_cast<int64_t>(decoded.offset) - extraBytes_;
      return true;
    }
    decoder_.skipTo(next_);
    bool got = decoder_.next(item.decoded);
    next_ = buffer_ + (static_cast<int64_t>(decoder_.offset()) - takenBefore_);
    if (got) {
      item.index = static_cast<int64_t>(item.decoded.offset) - extraBytes_;
      extraBytes_ += item.decoded.length - 1;
      return true;
    }
    if (sourceEnded_) return false;
    refillDecoded();
  }
}

// The next block for the decoder, once the last is used up; at the end of
// the source the decoder is told so, and false is the answer. The byte
// order of UTF-16 is that of the byte order mark, little-endian without one.
bool CharReader::refillDecoded() {
  if (sourceEnded_) return false;
  bool first = bytesTaken() == 0;
  decoder_.skipTo(end_);
  bool got = refill();
  if (first && utf16_) {
    auto order = encodingOfByteOrderMark(buffer_, static_cast<std::size_t>(end_ - buffer_));
    decoder_ = Decoder(order == Encoding::kUtf16BigEndian ? Encoding::kUtf16BigEndian
                                                          : Encoding::kUtf16LittleEndian);
    decoder_.feed(buffer_, 0);
  }
  decoder_.feed(buffer_, static_cast<std::size_t>(end_ - buffer_));
  if (!got) {
    decoder_.finish();
    sourceEnded_ = true;
  }
  return got;
}

// Puts what a character becomes in the stream: gives back its first
// character, with the rest pending, or kDropped.
int CharReader::deliver(const Item& item) {
  const DecodedItem& decoded = item.decoded;
  last_ = item;
  fromBuffer_ = false;
  if (decoded.illFormed) {
    followReference(kBeyondUnicode);
    if (utf16_) {
      // A surrogate without its partner is written as a reference to the
      // code unit; an odd byte at the end is dropped.
      report(SourceEvent::Kind::kIllFormedUtf16, packedBytes(decoded.bytes, decoded.length));
      if (decoded.length < 2) return kDropped;
      bool big = decoder_.encoding() == Encoding::kUtf16BigEndian;
      unsigned high = decoded.bytes[big ? 0 : 1];
      unsigned low = decoded.bytes[big ? 1 : 0];
      return startReplacement(static_cast<char32_t>(high << 8 | low));
    }
    bool utf8 = encoding_ == SourceEncoding::kUtf8;
    if (watching_ && utf8) ++decodedFacts_.illFormedUtf8;
    report(utf8 ? SourceEvent::Kind::kIllFormedUtf8 : SourceEvent::Kind::kUndefinedByte,
           utf8 ? packedBytes(decoded.bytes, decoded.length) : decoded.bytes[0]);
    unsigned length = decoded.length;
    for (unsigned i = 0; i < length; ++i) replacement_[i] = decoded.bytes[i];
    last_.decoded.codePoint = decoded.bytes[0];
    return startReplacement(length, true);
  }
  char32_t c = decoded.codePoint;
  followReference(c);
  if (c == kByteOrderMark) {
    ++marksDropped_;
    lastDroppedMark_ = {static_cast<int64_t>(decoded.offset), item.index, c};
    report(decoded.offset == 0 ? SourceEvent::Kind::kByteOrderMarkAtStart : SourceEvent::Kind::kByteOrderMarkInside,
           c);
    return kDropped;
  }
  if (c < 0x80) {
    if (isRemovedControl(c)) return kDropped;
    if (!isAsciiLetter(static_cast<int>(c)) || !markMayFollow()) return static_cast<int>(c);
    c = composeWithMarks(c);
    if (c < 0x80) return static_cast<int>(c);
  } else {
    if (watching_ && encoding_ == SourceEncoding::kUtf8) ++decodedFacts_.utf8Sequences;
    if (markMayFollow()) c = composeWithMarks(c);
  }
  ReplacementText replacement = replacementText(c);
  if (!replacement.isEntity()) report(SourceEvent::Kind::kNoEntity, c);
  return startReplacement(replacement);
}

int CharReader::startReplacement(char32_t c) { return startReplacement(replacementText(c)); }

int CharReader::startReplacement(const ReplacementText& replacement) {
  std::string_view text = replacement.view();
  for (std::size_t i = 0; i < text.size(); ++i) replacement_[i] = static_cast<unsigned char>(text[i]);
  return startReplacement(text.size(), false);
}

// Hands out the first character of the replacement; the rest becomes the
// window, and the source's bytes wait.
int CharReader::startReplacement(std::size_t length, bool bytes) {
  pendingBytes_ = bytes;
  if (length > 1) {
    resumeAt_ = next_;
    next_ = replacement_ + 1;
    bulkEnd_ = replacement_ + length;
    inReplacement_ = true;
  }
  return replacement_[0];
}

// Whether the next character may be a combining mark: in UTF-8 its first
// byte says so (the block may have to be read first); in UTF-16 it has to
// be decoded to know.
bool CharReader::markMayFollow() {
  if (utf16_) return true;
  if (encoding_ != SourceEncoding::kUtf8) return false;
  if (next_ == end_ && !refillDecoded()) return false;
  return beginsCombiningMark(*next_);
}

// A Latin letter followed by combining marks that compose with it, one
// after the other, into a letter with an entity: that letter. Whatever
// follows and does not compose is held back for the next call.
char32_t CharReader::composeWithMarks(char32_t base) {
  for (;;) {
    Item next;
    if (!takeItem(next)) return base;
    const DecodedItem& mark = next.decoded;
    if (!mark.illFormed && isCombiningMark(mark.codePoint)) {
      std::optional<char32_t> composed = composeLatin(base, mark.codePoint);
      if (composed && !entityReference(*composed).empty()) {
        base = *composed;
        if (!markMayFollow()) return base;
        continue;
      }
    }
    held_ = next;
    holding_ = true;
    return base;
  }
}

// Follows the source's characters through "&#" and digits to ";".
void CharReader::followReference(char32_t c) {
  if (c == '&') {
    referenceState_ = 1;
    referencePosition_ = scan_ != nullptr ? scan_->position + 1 : 0;
    referenceLine_ = scan_ != nullptr ? scan_->line : 0;
    referenceIndex_ = scan_ != nullptr ? scan_->index() + 1 : 0;
    return;
  }
  int state = referenceState_;
  referenceState_ = 0;
  int digit = hexDigit(c);
  bool decimal = c >= '0' && c <= '9';
  switch (state) {
    case 1:
      if (c == '#') referenceState_ = 2;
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
        if (events_ != nullptr)
          report(SourceEvent::Kind::kNumericReference, referenceValue_, referencePosition_, referenceLine_,
                 referenceIndex_);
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

void CharReader::report(SourceEvent::Kind kind, uint32_t code, int64_t position, int64_t line, int64_t index) {
  if (events_ == nullptr) return;
  SourceEvent event;
  event.kind = kind;
  event.code = code;
  event.position = position;
  event.line = line;
  event.index = index;
  events_->take(event);
}

// The window is shut while a replacement, a held character or a numeric
// reference is under way; otherwise it reaches to the next byte that is not
// plain, found once per run of them.
void CharReader::openWindow() {
  if (inReplacement_) return;
  if (holding_ || referenceState_ != 0) {
    bulkEnd_ = next_;
    return;
  }
  if (next_ >= windowEnd_) windowEnd_ = endOfWindow(next_);
  bulkEnd_ = windowEnd_;
}

const unsigned char* CharReader::endOfWindow(const unsigned char* from) const {
  if (utf16_) return from;
  const unsigned char* p = from;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) p = endOfPlainThirtyTwoAtATime(p, end_);
  // A byte below the blank (compared signed, so the bytes above 127 are
  // among them) that is no tab or line end, or an "&".
  const __m128i blank = _mm_set1_epi8(' ');
  for (; end_ - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i below = _mm_cmplt_epi8(bytes, blank);
    __m128i kept = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\f')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    __m128i stop = _mm_or_si128(_mm_andnot_si128(kept, below), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    if (int mask = _mm_movemask_epi8(stop); mask != 0) {
      p += __builtin_ctz(static_cast<unsigned>(mask));
      break;
    }
  }
#endif
  while (p != end_ && kPlainBytes[*p]) ++p;
  // A letter that a combining mark may follow, here or at the start of the
  // next block, goes through the reader.
  if (encoding_ == SourceEncoding::kUtf8 && p != from && (p == end_ || beginsCombiningMark(*p)) &&
      isAsciiLetter(p[-1]))
    --p;
  return p;
}

}  // namespace icaddlint
