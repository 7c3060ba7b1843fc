#include "recognise/compound_file.h"

#include <vector>

namespace icaddlint::autorec {
namespace {

constexpr std::uint32_t kLastRegularSector = 0xFFFFFFF9;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::size_t kByteOrderField = 0x1C;
constexpr std::size_t kSectorShiftField = 0x1E;
constexpr std::size_t kFirstDirectorySectorField = 0x30;
constexpr std::size_t kHeaderFatTable = 0x4C;
constexpr std::uint32_t kHeaderFatSlots = 109;

constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kNameLengthField = 0x40;
constexpr std::size_t kLeftSiblingField = 0x44;
constexpr std::size_t kRightSiblingField = 0x48;
constexpr std::size_t kChildField = 0x4C;
// Word writes a handful of directory entries; this bounds the reads on a
// damaged or hostile sector chain.
constexpr int kMaxDirectorySectors = 64;
constexpr std::u16string_view kWordDocument = u"WordDocument";

std::uint64_t sectorOffset(std::uint32_t sector, unsigned shift) {
  return (std::uint64_t{sector} + 1) << shift;
}

// The sector after `sector` in its chain. Only the part of the allocation
// table listed in the header is consulted, which covers the first
// megabytes of the file, where a directory sits.
std::uint32_t nextSector(Bytes header, const FileProbe& file, unsigned shift, std::uint32_t sector) {
  const std::uint32_t entriesPerSector = (std::uint32_t{1} << shift) / 4;
  const std::uint32_t slot = sector / entriesPerSector;
  if (slot >= kHeaderFatSlots) return kEndOfChain;
  const std::uint32_t fatSector = le32(header, kHeaderFatTable + 4 * slot);
  if (fatSector > kLastRegularSector) return kEndOfChain;
  unsigned char entry[4];
  const std::uint64_t at = sectorOffset(fatSector, shift) + 4 * std::uint64_t{sector % entriesPerSector};
  if (file.readAt(at, entry) != sizeof entry) return kEndOfChain;
  return le32(entry, 0);
}

// The directory sectors in chain order; a chain that breaks off early
// leaves the entries read so far.
std::vector<unsigned char> readDirectory(Bytes header, const FileProbe& file, unsigned shift) {
  std::vector<unsigned char> directory, sector(std::size_t{1} << shift);
  std::uint32_t current = le32(header, kFirstDirectorySectorField);
  for (int read = 0; read < kMaxDirectorySectors && current <= kLastRegularSector; ++read) {
    if (file.readAt(sectorOffset(current, shift), sector) != sector.size()) break;
    directory.insert(directory.end(), sector.begin(), sector.end());
    current = nextSector(header, file, shift, current);
  }
  return directory;
}

bool isWordDocumentEntry(Bytes entry) {
  const std::size_t nameBytes = 2 * (kWordDocument.size() + 1);
  if (le16(entry, kNameLengthField) != nameBytes) return false;
  for (std::size_t i = 0; i < kWordDocument.size(); ++i)
    if (le16(entry, 2 * i) != std::uint32_t{kWordDocument[i]}) return false;
  return true;
}

// The root storage's own entries form a tree through their sibling links,
// hanging from the root entry (entry 0). Streams of embedded objects sit
// in sub-storages below it: an Excel sheet holding a Word object has a
// "WordDocument" there, and is no Word file.
bool rootHasWordDocument(Bytes directory) {
  const std::size_t entryCount = directory.size() / kEntrySize;
  std::vector<std::uint32_t> pending = {le32(directory, kChildField)};
  std::size_t visits = 0;
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    if (id >= entryCount) continue;
    // A sound tree visits each entry once; a looping one is cut off.
    if (++visits > entryCount) return false;
    const Bytes entry = directory.subspan(id * kEntrySize, kEntrySize);
    if (isWordDocumentEntry(entry)) return true;
    pending.push_back(le32(entry, kLeftSiblingField));
    pending.push_back(le32(entry, kRightSiblingField));
  }
  return false;
}

}  // namespace

bool hasWordDocumentStream(Bytes head, const FileProbe& file) {
  if (!startsWith(head, kCompoundFileSignature) || le16(head, kByteOrderField) != 0xFFFE) return false;
  const unsigned shift = le16(head, kSectorShiftField);
  if (shift != 9 && shift != 12) return false;
  return rootHasWordDocument(readDirectory(head, file, shift));
}

}  // namespace icaddlint::autorec
