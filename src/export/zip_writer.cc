/*
 * Builds a zip archive in one string, storing each entry uncompressed, and computes the CRC-32 the
 * format needs. Each add appends a local header, the name and the data, and remembers CRC, size
 * and offset. From those records finish writes the central directory, then moves the string out,
 * so it must come last. An entry can also be gathered in a stream from entryStream, which
 * addWritten closes and hands to add.
 */
#include "export/zip_writer.h"

#include <array>
#include <vector>

namespace icaddlint::exporting {

namespace {

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Eight shift steps, one for each bit of the index: 128 shifts down to 1 in seven steps, and
      // the eighth drops that bit and leaves 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, as zip fields are little-endian: 0x04034b50 becomes the bytes 50 4B 03 04.
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

class StoredZipWriter : public ZipWriter {
 public:
  bool add(const std::string& name, std::string data, bool compress) override {
    (void)compress;
    // Sizes and offsets are 32-bit fields; the 64 leaves room for the 30-byte local header. A
    // refusal is remembered, so finish fails even if later entries fit.
    if (data.size() >= 0xFFFFFFFFu || archive_.size() >= 0xFFFFFFFFu - data.size() - 64 - name.size()) {
      tooLarge_ = true;
      return false;
    }
    // The offset is taken before the header is appended, because the directory must point at the
    // header. After a first entry "mimetype" of 20 bytes, the second starts at 30 + 8 + 20 = 58.
    Entry entry{name, crc32Of(data), static_cast<uint32_t>(data.size()),
                static_cast<uint32_t>(archive_.size())};
    put32(archive_, 0x04034b50);
    put16(archive_, 10);      // version needed: 1.0
    put16(archive_, 0x0800);  // names in UTF-8
    put16(archive_, 0);       // stored
    put16(archive_, 0);       // time
    put16(archive_, 0x21);    // date: 1980-01-01
    put32(archive_, entry.crc);
    put32(archive_, entry.size);
    put32(archive_, entry.size);
    put16(archive_, static_cast<uint32_t>(name.size()));
    put16(archive_, 0);
    archive_ += name;
    archive_ += data;
    entries_.push_back(std::move(entry));
    return true;
  }

  bool finish(std::string& archive, std::string& reason) override {
    if (tooLarge_ || entries_.size() > 0xFFFF) {
      reason = "the book is too large for a zip archive without zip64";
      return false;
    }
    uint32_t directoryStart = static_cast<uint32_t>(archive_.size());
    for (const Entry& entry : entries_) {
      put32(archive_, 0x02014b50);
      put16(archive_, 20);
      put16(archive_, 10);
      put16(archive_, 0x0800);
      put16(archive_, 0);
      put16(archive_, 0);
      put16(archive_, 0x21);
      put32(archive_, entry.crc);
      put32(archive_, entry.size);
      put32(archive_, entry.size);
      put16(archive_, static_cast<uint32_t>(entry.name.size()));
      put16(archive_, 0);
      put16(archive_, 0);
      put16(archive_, 0);
      put16(archive_, 0);
      put32(archive_, 0);
      put32(archive_, entry.offset);
      archive_ += entry.name;
    }
    uint32_t directorySize = static_cast<uint32_t>(archive_.size()) - directoryStart;
    put32(archive_, 0x06054b50);
    put16(archive_, 0);
    put16(archive_, 0);
    // Written twice, for the entries on this disk and in all; the archive is a single disk.
    put16(archive_, static_cast<uint32_t>(entries_.size()));
    put16(archive_, static_cast<uint32_t>(entries_.size()));
    put32(archive_, directorySize);
    put32(archive_, directoryStart);
    put16(archive_, 0);
    archive = std::move(archive_);
    return true;
  }

 private:
  struct Entry {
    std::string name;
    uint32_t crc;
    uint32_t size;
    uint32_t offset;
  };
  std::string archive_;
  std::vector<Entry> entries_;
  bool tooLarge_ = false;
};

// An entry kept in memory until it is added.
class MemoryEntry : public ZipEntryStream {
 public:
  explicit MemoryEntry(bool compress) : compress_(compress) {}
  std::string bytes;
  bool compress_;

 protected:
  Status sink(const char* data, std::size_t size, std::string&) override {
    bytes.append(data, size);
    return Status::kOk;
  }
};

}  // namespace

std::unique_ptr<ZipEntryStream> ZipWriter::entryStream(bool compress) {
  return std::make_unique<MemoryEntry>(compress);
}

bool ZipWriter::addWritten(const std::string& name, std::unique_ptr<ZipEntryStream> written) {
  auto* entry = dynamic_cast<MemoryEntry*>(written.get());
  // A null pointer or a stream of another class fails the cast, and an entry that does not close
  // successfully is not added.
  if (entry == nullptr || !entry->close()) return false;
  return add(name, std::move(entry->bytes), entry->compress_);
}

uint32_t crc32Of(std::string_view bytes) {
  const std::array<uint32_t, 256>& table = crcTable();
  // Starting from all ones makes leading zero bytes change the result. Empty input gives 0, and
  // "123456789" gives 0xCBF43926.
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::unique_ptr<ZipWriter> makeStoredZipWriter() { return std::make_unique<StoredZipWriter>(); }

}  // namespace icaddlint::exporting
