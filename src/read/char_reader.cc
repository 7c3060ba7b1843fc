#include "read/char_reader.h"

namespace icaddlint {

void CharReader::configure(bool macintosh, bool pc) {
  macintosh_ = macintosh;
  table_ = macintosh ? MacHighBitTable : pc ? PcHighBitTable : nullptr;
}

void CharReader::attach(InputSource* source) {
  source_ = source;
  next_ = end_ = buffer_;
  pending_ = nullptr;
  takenBefore_ = 0;
}

bool CharReader::rewind() {
  next_ = end_ = buffer_;
  pending_ = nullptr;
  takenBefore_ = 0;
  return source_ != nullptr && source_->rewind();
}

bool CharReader::refill() {
  if (source_ == nullptr) return false;
  takenBefore_ += end_ - buffer_;
  std::size_t got = source_->read(buffer_, kBufferSize);
  next_ = buffer_;
  end_ = buffer_ + got;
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

}  // namespace icaddlint
