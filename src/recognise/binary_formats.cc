#include "recognise/binary_formats.h"

#include <algorithm>
#include <array>

namespace icaddlint::autorec {
namespace {

bool hasText(Bytes head, std::size_t at, std::string_view text) {
  return textAt(head, at, text.size()) == text;
}

bool isZeroAt(Bytes head, std::size_t at) { return at < head.size() && head[at] == 0; }

// A NUL among the first `count` bytes: every format below with a
// printable signature has one in its header, and a text hardly ever does.
bool hasNulIn(Bytes head, std::size_t count) {
  const Bytes start = head.first(std::min(head.size(), count));
  return std::find(start.begin(), start.end(), 0) != start.end();
}

std::uint32_t be32(Bytes bytes, std::size_t at) {
  if (!hasBytes(bytes, at, 4)) return 0;
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// --- Images -------------------------------------------------------------------

// The header of a BMP reserves four zero bytes and gives the size of the
// header after it, one of those of the format's versions.
bool isBmp(Bytes head) {
  constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes = {12, 40, 52, 56, 64, 108, 124};
  if (!startsWith(head, "BM") || le32(head, 6) != 0 || !hasBytes(head, 6, 4)) return false;
  return std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), le32(head, 14)) !=
         kInfoHeaderSizes.end();
}

// Every GIF ends its blocks with a zero byte.
bool isGif(Bytes head) {
  return (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) && hasNulIn(head, head.size());
}

bool isImage(Bytes head) {
  return startsWith(head, "\x89PNG\r\n\x1A\n") || startsWith(head, "\xFF\xD8\xFF") ||
         startsWith(head, {"II*\0", 4}) || startsWith(head, {"MM\0*", 4}) || isGif(head) || isBmp(head);
}

// --- Archives and compressed files -----------------------------------------

bool isBzip2(Bytes head) {
  // A stream opens with its first block, or, when empty, with its end.
  return startsWith(head, "BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
         (hasText(head, 4, "1AY&SY") || hasText(head, 4, "\x17\x72\x45\x38\x50\x90"));
}

// "ustar" and then a NUL (POSIX) or two blanks and a NUL (GNU).
bool isTar(Bytes head) {
  constexpr std::size_t kMagic = 257;
  return hasText(head, kMagic, "ustar") &&
         (isZeroAt(head, kMagic + 5) || hasText(head, kMagic + 5, {"  \0", 3}));
}

bool isArchive(Bytes head) {
  return startsWith(head, "\x1F\x8B\x08") ||
         startsWith(head, {"\xFD"
                           "7zXZ\0",
                           6}) ||
         startsWith(head, "\x28\xB5\x2F\xFD") || startsWith(head, "7z\xBC\xAF\x27\x1C") ||
         startsWith(head, {"PK\x05\x06\0\0\0\0", 8}) || isBzip2(head) || isTar(head);
}

// --- Programs and libraries ----------------------------------------------

// An MZ header either points at a PE header or, for a DOS program, holds
// the zero fields of its relocation and overlay numbers.
bool isDosOrWindowsProgram(Bytes head) {
  constexpr std::size_t kDosHeaderSize = 64;
  constexpr std::size_t kPeOffsetField = 0x3C;
  if (!startsWith(head, "MZ") || head.size() < kDosHeaderSize) return false;
  return hasText(head, le32(head, kPeOffsetField), {"PE\0\0", 4}) || hasNulIn(head, 0x1C);
}

// A static library: the archive's magic, then a member header, which ends
// in a backquote and a line feed.
bool isStaticLibrary(Bytes head) {
  return startsWith(head, "!<arch>\n") && hasText(head, 8 + 58, "`\n") && hasNulIn(head, head.size());
}

bool isMachO(Bytes head) {
  const std::uint32_t magic = be32(head, 0);
  return magic == 0xFEEDFACE || magic == 0xFEEDFACF || magic == 0xCEFAEDFE || magic == 0xCFFAEDFE;
}

bool isProgram(Bytes head) {
  return startsWith(head,
                    "\x7F"
                    "ELF") ||
         isMachO(head) || isDosOrWindowsProgram(head) || isStaticLibrary(head);
}

// --- Audio and video, and the containers images share with them ------------

// RIFF: a little-endian size, then the form; under 16 MiB the size has a
// zero byte, and the first chunk's size in any case.
Format classifyRiff(Bytes head) {
  if (!startsWith(head, "RIFF") || !hasNulIn(head, 64)) return Format::kUnknown;
  if (hasText(head, 8, "WEBP")) return Format::kImage;
  if (hasText(head, 8, "WAVE") || hasText(head, 8, "AVI ")) return Format::kAudioVideo;
  return Format::kUnknown;
}

// ISO base media files (MP4, QuickTime, 3GP, HEIF) open with a "ftyp" box
// whose big-endian size is small; its brand tells still images apart.
Format classifyIsoMedia(Bytes head) {
  if (!hasText(head, 4, "ftyp") || head[0] != 0 || be32(head, 0) < 16) return Format::kUnknown;
  constexpr std::array<std::string_view, 6> kImageBrands = {"heic", "heix", "mif1", "msf1", "avif", "avis"};
  const std::string_view brand = textAt(head, 8, 4);
  return std::find(kImageBrands.begin(), kImageBrands.end(), brand) != kImageBrands.end()
             ? Format::kImage
             : Format::kAudioVideo;
}

bool isAudioVideo(Bytes head) {
  // ID3 tag of an MP3: its version (2 to 4) and a zero revision.
  const bool id3 =
      startsWith(head, "ID3") && head.size() >= 10 && head[3] >= 2 && head[3] <= 4 && head[4] == 0;
  // Ogg pages carry stream version 0; FLAC's first block is its 34-byte
  // stream information.
  const bool ogg = startsWith(head, "OggS") && isZeroAt(head, 4);
  const bool flac = startsWith(head, "fLaC") && head.size() >= 8 && (head[4] & 0x7F) == 0 &&
                    hasText(head, 5, {"\0\0\x22", 3});
  return id3 || ogg || flac || startsWith(head, "\x1A\x45\xDF\xA3");
}

}  // namespace

Format classifyBinary(Bytes head) {
  if (isImage(head)) return Format::kImage;
  if (isArchive(head)) return Format::kArchive;
  if (isProgram(head)) return Format::kExecutable;
  if (isAudioVideo(head)) return Format::kAudioVideo;
  if (const Format riff = classifyRiff(head); riff != Format::kUnknown) return riff;
  return head.size() >= 12 ? classifyIsoMedia(head) : Format::kUnknown;
}

}  // namespace icaddlint::autorec
