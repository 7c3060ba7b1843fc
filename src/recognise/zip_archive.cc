#include "recognise/zip_archive.h"

#include <algorithm>
#include <vector>

namespace icaddlint::autorec {
namespace {

constexpr std::uint32_t kLocalHeaderTag = 0x04034B50;
constexpr std::uint32_t kCentralHeaderTag = 0x02014B50;
constexpr std::uint32_t kEndRecordTag = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// Enough for many thousand entries; a larger directory is read in part.
constexpr std::size_t kMaxCentralDirectory = 1024 * 1024;

constexpr std::string_view kDocumentPart = "word/document.xml";
constexpr std::string_view kMimetypeName = "mimetype";
constexpr std::string_view kOpenDocumentText = "application/vnd.oasis.opendocument.text";

std::vector<unsigned char> readBytes(const FileProbe& file, std::uint64_t at, std::size_t count) {
  std::vector<unsigned char> bytes(count);
  bytes.resize(file.readAt(at, bytes));
  return bytes;
}

// OpenDocument puts its media type first, uncompressed, under the name
// "mimetype"; templates and master documents add a suffix ("-template").
bool isOpenDocumentText(Bytes head) {
  const std::size_t nameLength = le16(head, 26);
  const std::size_t dataAt = kLocalHeaderSize + nameLength + le16(head, 28);
  return textAt(head, kLocalHeaderSize, nameLength) == kMimetypeName &&
         textAt(head, dataAt, le32(head, 18)).starts_with(kOpenDocumentText);
}

using NameTest = bool (*)(std::string_view name);

// Walks the local headers that lie in the head, for archives whose end
// record is missing. An entry whose size follows its data (and so reads 0
// here) ends the walk, as the next header is then not where it points.
bool localHeadersName(Bytes head, NameTest test) {
  std::size_t at = 0;
  while (le32(head, at) == kLocalHeaderTag) {
    const std::size_t nameLength = le16(head, at + 26);
    if (test(textAt(head, at + kLocalHeaderSize, nameLength))) return true;
    at += kLocalHeaderSize + nameLength + le16(head, at + 28) + le32(head, at + 18);
  }
  return false;
}

// The end-of-central-directory record, found by searching backwards through
// the largest tail that a comment could make.
std::vector<unsigned char> readEndRecord(const FileProbe& file) {
  const std::uint64_t size = file.size();
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentSize));
  std::vector<unsigned char> tail = readBytes(file, size - tailSize, tailSize);
  for (std::size_t at = tail.size(); at >= kEndRecordSize; --at) {
    const std::size_t start = at - kEndRecordSize;
    if (le32(tail, start) == kEndRecordTag)
      return {tail.begin() + static_cast<std::ptrdiff_t>(start), tail.end()};
  }
  return {};
}

// The central directory as far as it is read, empty without an end record.
std::vector<unsigned char> readCentralDirectory(const FileProbe& file) {
  const std::vector<unsigned char> end = readEndRecord(file);
  if (end.empty()) return {};
  return readBytes(file, le32(end, 16), std::min<std::size_t>(le32(end, 12), kMaxCentralDirectory));
}

bool centralDirectoryNames(Bytes directory, NameTest test) {
  std::size_t at = 0;
  while (le32(directory, at) == kCentralHeaderTag) {
    const std::size_t nameLength = le16(directory, at + 28);
    if (test(textAt(directory, at + kCentralHeaderSize, nameLength))) return true;
    at += kCentralHeaderSize + nameLength + le16(directory, at + 30) + le16(directory, at + 32);
  }
  return false;
}

bool isDocumentPart(std::string_view name) { return name == kDocumentPart; }

// Any name at all: the archive's structure could be read.
bool isSomeName(std::string_view name) { return !name.empty(); }

// Office Open XML files (Word, Excel, PowerPoint) list the types of their
// parts in one member, OpenDocument files name their media type and their
// manifest.
bool isOfficeMarker(std::string_view name) {
  return name == "[Content_Types].xml" || name == kMimetypeName || name == "META-INF/manifest.xml";
}

bool namesAny(Bytes head, Bytes directory, NameTest test) {
  return localHeadersName(head, test) || centralDirectoryNames(directory, test);
}

}  // namespace

Format classifyZip(Bytes head, const FileProbe& file) {
  if (isOpenDocumentText(head)) return Format::kWriter;
  const std::vector<unsigned char> directory = readCentralDirectory(file);
  if (namesAny(head, directory, isDocumentPart)) return Format::kWord2007;
  // Other office documents are left to the checker, and so is an archive
  // too damaged to show a single name, as it may be anything.
  if (namesAny(head, directory, isOfficeMarker)) return Format::kUnknown;
  return namesAny(head, directory, isSomeName) ? Format::kArchive : Format::kUnknown;
}

}  // namespace icaddlint::autorec
