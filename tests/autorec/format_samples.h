#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builders for small files of the formats the recogniser tells apart.
namespace icaddlint::autorec::samples {

using ByteString = std::vector<unsigned char>;

ByteString bytesOf(std::string_view text);
ByteString concat(const std::vector<ByteString>& parts);

enum class CodePage { kLatin1, kWindows1252, kWindows1251, kCp437, kMacRoman, kEbcdic037 };
// Re-encodes UTF-8 text; throws std::out_of_range for a character the
// page's table here lacks, so a sample cannot silently lose its letters.
ByteString encode(std::string_view utf8, CodePage page);

enum class ByteOrder { kLittleEndian, kBigEndian };
ByteString utf16(std::string_view ascii, ByteOrder order, bool withMark);

// A WordStar document-mode file; each sign can be left out to see that
// one sign alone is not taken for WordStar.
struct WordStarSigns {
  bool dotCommands = true;
  bool softReturns = true;
  bool markedWordEnds = true;
};
ByteString wordStar(const WordStarSigns& signs);

// A version 3 (512-byte sectors) or 4 (4096-byte sectors) compound file
// with one stream per name in its root storage, and the embedded names, if
// any, as streams of a sub-storage, as an embedded object keeps them. The
// directory takes as many chained sectors as the entries need.
ByteString compoundFile(const std::vector<std::u16string>& streamNames, unsigned sectorShift = 9,
                        const std::vector<std::u16string>& embeddedNames = {});
// Where the allocation table of compoundFile() lies, for damaging it.
std::size_t compoundFatOffset(unsigned sectorShift = 9);

struct ZipEntry {
  std::string name;
  std::string data;
};
// Stored (uncompressed) entries with their checksums left 0, which the
// recogniser never reads; without the central directory the archive looks
// cut off after its last entry.
ByteString zipArchive(const std::vector<ZipEntry>& entries, bool withCentralDirectory = true);

void putLe32(ByteString& bytes, std::size_t at, std::uint32_t value);

}  // namespace icaddlint::autorec::samples
