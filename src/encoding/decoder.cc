#include "encoding/decoder.h"

#include <cstring>

#include "encoding/utf8_lead.h"

namespace icaddlint {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes it leaves undefined.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The end of the run of bytes below 0x80 from p, eight at a time.
const unsigned char* endOfAscii(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHighBits) != 0) break;
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<Encoding> encodingOfByteOrderMark(const unsigned char* data, std::size_t size) {
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return Encoding::kUtf8;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Encoding::kUtf16LittleEndian;
  if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Encoding::kUtf16BigEndian;
  return std::nullopt;
}

Decoder::Decoder(Encoding encoding) : encoding_(encoding) {}

void Decoder::feed(const unsigned char* data, std::size_t size) {
  blockOffset_ = offset();
  block_ = data;
  next_ = data;
  end_ = data + size;
}

void Decoder::finish() { finished_ = true; }

void Decoder::reset() { *this = Decoder(encoding_); }

bool Decoder::next(DecodedItem& item) {
  switch (encoding_) {
    case Encoding::kUtf8:
      return nextUtf8(item);
    case Encoding::kWindows1252:
    case Encoding::kLatin1:
      return nextSingleByte(item);
    case Encoding::kUtf16LittleEndian:
    case Encoding::kUtf16BigEndian:
      return nextUtf16(item);
  }
  return false;
}

std::span<const unsigned char> Decoder::takeAscii() {
  if (pendingLength_ != 0 || encoding_ == Encoding::kUtf16LittleEndian ||
      encoding_ == Encoding::kUtf16BigEndian)
    return {};
  const unsigned char* start = next_;
  next_ = endOfAscii(next_, end_);
  return {start, static_cast<std::size_t>(next_ - start)};
}

void Decoder::deliverPending(DecodedItem& item, unsigned length, bool illFormed, char32_t codePoint) {
  item.offset = pendingOffset_;
  item.codePoint = illFormed ? kReplacementCharacter : codePoint;
  item.length = static_cast<unsigned char>(length);
  item.illFormed = illFormed;
  std::memcpy(item.bytes, pending_, length);
  dropPending(length);
}

void Decoder::dropPending(unsigned length) {
  std::memmove(pending_, pending_ + length, pendingLength_ - length);
  pendingLength_ -= length;
  pendingOffset_ += length;
}

// Each byte is checked against the range the well-formed sequences allow at
// its place, so that an overlong form, a surrogate or a value above U+10FFFF
// fails at the first byte that shows it. The bytes before that one are one
// ill-formed sequence; the byte itself starts afresh.
bool Decoder::nextUtf8(DecodedItem& item) {
  while (next_ != end_) {
    const unsigned char byte = *next_;
    if (pendingLength_ == 0) {
      pendingOffset_ = offset();
      pending_[0] = byte;
      pendingLength_ = 1;
      ++next_;
      if (byte < 0x80) {
        deliverPending(item, 1, false, byte);
        return true;
      }
      const Utf8Lead lead = utf8Lead(byte);
      if (lead.length == 0) {
        // A continuation byte, an overlong lead (C0, C1) or a lead above U+10FFFF.
        deliverPending(item, 1, true, 0);
        return true;
      }
      sequenceLength_ = lead.length;
      value_ = byte & lead.valueBits();
      low_ = lead.low;
      high_ = lead.high;
      continue;
    }
    if (byte < low_ || byte > high_) {
      deliverPending(item, pendingLength_, true, 0);
      return true;
    }
    pending_[pendingLength_++] = byte;
    ++next_;
    value_ = (value_ << 6) | (byte & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    if (pendingLength_ == sequenceLength_) {
      deliverPending(item, pendingLength_, false, value_);
      return true;
    }
  }
  if (finished_ && pendingLength_ != 0) {
    deliverPending(item, pendingLength_, true, 0);
    return true;
  }
  return false;
}

bool Decoder::nextSingleByte(DecodedItem& item) {
  if (next_ == end_) return false;
  pendingOffset_ = offset();
  pending_[0] = *next_++;
  pendingLength_ = 1;
  char32_t codePoint = pending_[0];
  bool undefined = false;
  if (encoding_ == Encoding::kWindows1252 && codePoint >= 0x80 && codePoint <= 0x9F) {
    codePoint = kWindows1252High[codePoint - 0x80];
    undefined = codePoint == 0;
  }
  deliverPending(item, 1, undefined, codePoint);
  return true;
}

bool Decoder::nextUtf16(DecodedItem& item) {
  const bool little = encoding_ == Encoding::kUtf16LittleEndian;
  auto unitAt = [&](unsigned i) -> char32_t {
    const unsigned first = pending_[i];
    const unsigned second = pending_[i + 1];
    return little ? (second << 8 | first) : (first << 8 | second);
  };
  for (;;) {
    if (pendingLength_ == 2) {
      const char32_t unit = unitAt(0);
      if (!isSurrogate(unit) || isLowSurrogate(unit)) {
        deliverPending(item, 2, isSurrogate(unit), unit);
        return true;
      }
      // A high surrogate waits for its low one.
    } else if (pendingLength_ == 4) {
      const char32_t low = unitAt(2);
      if (isLowSurrogate(low)) {
        deliverPending(item, 4, false, 0x10000 + ((unitAt(0) - 0xD800) << 10) + (low - 0xDC00));
      } else {
        deliverPending(item, 2, true, 0);  // the unit after it is decoded on the next call
      }
      return true;
    }
    if (next_ == end_) break;
    if (pendingLength_ == 0) pendingOffset_ = offset();
    pending_[pendingLength_++] = *next_++;
  }
  if (!finished_ || pendingLength_ == 0) return false;
  // A high surrogate with nothing after it, or an odd last byte.
  deliverPending(item, pendingLength_ >= 2 ? 2 : 1, true, 0);
  return true;
}

}  // namespace icaddlint
