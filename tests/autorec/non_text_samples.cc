#include "autorec/non_text_samples.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace icaddlint::autorec::samples {
namespace {

constexpr int kImage = 48;
constexpr int kArchive = 49;
constexpr int kProgram = 50;
constexpr int kAudioVideo = 51;

const std::string kText = "<ti>Notes</ti>\r\n<para>Packed for the test.</para>\r\n";

// GCC 12 at -O3 takes the inlined moves and copies of a vector's elements,
// when it grows from a few bytes, for accesses past its end
// (-Wstringop-overflow, -Wstringop-overread); they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// Appends bytes as written; "\0" and the like need the explicit size.
void add(ByteString& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void add(ByteString& out, const ByteString& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void zeros(ByteString& out, std::size_t count) { out.resize(out.size() + count, 0); }

void le16(ByteString& out, std::uint32_t value) {
  for (int shift = 0; shift < 16; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
void le32(ByteString& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
void le64(ByteString& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
void be16(ByteString& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}
void be32(ByteString& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
ByteString fromHex(std::string_view hex) {
  ByteString out;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  return out;
}

std::uint32_t crc32(const ByteString& bytes, std::size_t from = 0) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t at = from; at < bytes.size(); ++at) {
    crc ^= bytes[at];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::uint32_t adler32(const ByteString& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// One stored (uncompressed) deflate block, the last.
ByteString deflateStored(const ByteString& data) {
  ByteString out = {1};
  le16(out, static_cast<std::uint32_t>(data.size()));
  le16(out, static_cast<std::uint32_t>(~data.size() & 0xFFFF));
  add(out, data);
  return out;
}

// --- Images -------------------------------------------------------------------

void pngChunk(ByteString& out, std::string_view type, const ByteString& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  ByteString typed;
  add(typed, type);
  add(typed, data);
  add(out, typed);
  be32(out, crc32(typed));
}

// A 4 by 4 RGB picture, every row unfiltered, the image data stored.
ByteString png() {
  ByteString out = bytesOf("\x89PNG\r\n\x1A\n");
  ByteString header;
  be32(header, 4);
  be32(header, 4);
  add(header, ByteString{8, 2, 0, 0, 0});
  pngChunk(out, "IHDR", header);
  ByteString rows;
  for (int y = 0; y < 4; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 4; ++x)
      add(rows, ByteString{static_cast<unsigned char>(60 * x), 0x80, static_cast<unsigned char>(60 * y)});
  }
  ByteString zlib = {0x78, 0x01};
  add(zlib, deflateStored(rows));
  be32(zlib, adler32(rows));
  pngChunk(out, "IDAT", zlib);
  pngChunk(out, "IEND", {});
  return out;
}

// Baseline JPEG headers of an 8 by 8 grey picture: JFIF marker, a flat
// quantisation table and the frame header.
ByteString jpeg() {
  ByteString out = bytesOf({"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20});
  add(out, {"\xFF\xDB\x00\x43\x00", 5});
  out.resize(out.size() + 64, 1);
  add(out, {"\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13});
  add(out, {"\xFF\xD9", 2});
  return out;
}

// One white pixel.
ByteString gif() {
  return bytesOf(
      {"GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
       "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
       35});
}

// A 2 by 2 grey picture with its width, height, sample size and strip.
ByteString tiff(bool bigEndian) {
  ByteString out;
  const auto u16 = [&](std::uint32_t v) { bigEndian ? be16(out, v) : le16(out, v); };
  const auto u32 = [&](std::uint32_t v) { bigEndian ? be32(out, v) : le32(out, v); };
  add(out, bigEndian ? std::string_view("MM") : std::string_view("II"));
  u16(42);
  u32(8);
  const std::array<std::array<std::uint32_t, 3>, 6> entries = {
      {{256, 3, 2}, {257, 3, 2}, {258, 3, 8}, {262, 3, 1}, {273, 4, 8 + 2 + 6 * 12 + 4}, {279, 4, 4}}};
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  }
  u32(0);
  add(out, ByteString{0x00, 0x55, 0xAA, 0xFF});
  return out;
}

// A 2 by 2 picture of 24-bit pixels, rows padded to four bytes.
ByteString bmp() {
  ByteString out = bytesOf("BM");
  le32(out, 54 + 16);
  le32(out, 0);
  le32(out, 54);
  for (std::uint32_t field : {40u, 2u, 2u}) le32(out, field);
  le16(out, 1);
  le16(out, 24);
  for (std::uint32_t field : {0u, 16u, 2835u, 2835u, 0u, 0u}) le32(out, field);
  for (int row = 0; row < 2; ++row) add(out, ByteString{0, 0, 255, 255, 255, 255, 0, 0});
  return out;
}

ByteString riff(std::string_view form, const ByteString& chunks) {
  ByteString out = bytesOf("RIFF");
  le32(out, static_cast<std::uint32_t>(4 + chunks.size()));
  add(out, form);
  add(out, chunks);
  return out;
}

void riffChunk(ByteString& out, std::string_view id, const ByteString& data) {
  add(out, id);
  le32(out, static_cast<std::uint32_t>(data.size()));
  add(out, data);
  if (data.size() % 2 != 0) out.push_back(0);
}

// A lossless 1 by 1 WebP picture.
ByteString webp() {
  ByteString chunks;
  riffChunk(chunks, "VP8L", {0x2F, 0x00, 0x00, 0x00, 0x00, 0x07, 0x10, 0x11, 0x88, 0x88, 0xFE, 0x07, 0x00});
  return riff("WEBP", chunks);
}

// An ISO base media file: the type box with its brands, then an empty
// movie box.
ByteString isoMedia(std::string_view brand) {
  ByteString out;
  be32(out, 24);
  add(out, "ftyp");
  add(out, brand);
  be32(out, 0x200);
  add(out, brand);
  add(out, "mp41");
  be32(out, 8);
  add(out, "moov");
  return out;
}

// --- Archives and compressed files -----------------------------------------

ByteString gzip() {
  ByteString out = {0x1F, 0x8B, 8, 0};
  le32(out, 1700000000);
  add(out, ByteString{0, 3});
  const ByteString text = bytesOf(kText);
  add(out, deflateStored(text));
  le32(out, crc32(text));
  le32(out, static_cast<std::uint32_t>(text.size()));
  return out;
}

// The same text as compressed by bzip2 -9 and by xz.
ByteString bzip2() {
  return fromHex(
      "425a6839314159265359565c7d89000006df80001240018005000140002f68dc0020005451a32068d323"
      "412a9ea0f51b29a68f4ca20a3f79a62d5623088c74628ddf3373d4d3333314e391b30abf177245385090"
      "565c7d89");
}

ByteString xz() {
  return fromHex(
      "fd377a585a000004e6d6b4460200210116000000742fe5a30100323c74693e4e6f7465733c2f74693e0d"
      "0a3c706172613e5061636b656420666f722074686520746573742e3c2f706172613e0d0a00005169bd9d"
      "b8cdc42300014b33f342db8c1fb6f37d010000000004595a");
}

// One frame of one raw block, its content size in the header.
ByteString zstd() {
  ByteString out = {0x28, 0xB5, 0x2F, 0xFD, 0x20, static_cast<unsigned char>(kText.size())};
  const auto blockHeader = static_cast<std::uint32_t>(1 | kText.size() << 3);
  add(out, ByteString{static_cast<unsigned char>(blockHeader), static_cast<unsigned char>(blockHeader >> 8),
                      static_cast<unsigned char>(blockHeader >> 16)});
  add(out, kText);
  return out;
}

// An empty 7z archive: the signature header alone, its checksum right.
ByteString sevenZip() {
  ByteString out = bytesOf({"7z\xBC\xAF\x27\x1C\x00\x04", 8});
  ByteString start;
  le64(start, 0);
  le64(start, 0);
  le32(start, 0);
  le32(out, crc32(start));
  add(out, start);
  return out;
}

// One member in a ustar header, POSIX or GNU, and the two empty blocks
// that end the archive.
ByteString tar(bool gnu) {
  ByteString header(512, 0);
  const auto field = [&header](std::size_t at, std::string_view value) {
    std::copy(value.begin(), value.end(), header.begin() + static_cast<long>(at));
  };
  field(0, "notes.txt");
  field(100, "0000644");
  field(108, "0001750");
  field(116, "0001750");
  char size[12];
  std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(kText.size()));
  field(124, size);
  field(136, "14524243000");
  field(148, "        ");
  header[156] = '0';
  field(257, gnu ? std::string_view("ustar  ")
                 : std::string_view("ustar\0"
                                    "00",
                                    8));
  field(265, "reader");
  field(297, "reader");
  unsigned sum = 0;
  for (unsigned char byte : header) sum += byte;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  field(148, {checksum, 7});
  ByteString out = header;
  add(out, kText);
  out.resize(512 * 2 + 1024, 0);
  return out;
}

// --- Programs and libraries ----------------------------------------------

// The headers of a 64-bit x86 ELF file, executable or relocatable: file
// header, then for an executable one loadable segment.
ByteString elf(bool executable) {
  ByteString out =
      bytesOf({"\x7F"
               "ELF\x02\x01\x01\x00",
               8});
  zeros(out, 8);
  le16(out, executable ? 2 : 1);
  le16(out, 0x3E);
  le32(out, 1);
  le64(out, executable ? 0x401000 : 0);
  le64(out, executable ? 64 : 0);
  le64(out, 0);
  le32(out, 0);
  for (std::uint32_t field : {64u, executable ? 56u : 0u, executable ? 1u : 0u, 64u, 0u, 0u})
    le16(out, field);
  if (executable) {
    le32(out, 1);
    le32(out, 5);
    le64(out, 0);
    le64(out, 0x400000);
    le64(out, 0x400000);
    le64(out, 0x80);
    le64(out, 0x80);
    le64(out, 0x1000);
  }
  zeros(out, 16);
  return out;
}

ByteString dosHeader(std::uint32_t peOffset) {
  ByteString out = bytesOf("MZ");
  for (std::uint32_t field : {0x90u, 3u, 0u, 4u, 0u, 0xFFFFu, 0u, 0xB8u, 0u, 0u, 0u, 0x40u, 0u})
    le16(out, field);
  zeros(out, 0x3C - out.size());
  le32(out, peOffset);
  return out;
}

// A Windows program: the DOS header and stub, then the PE and COFF
// headers and the start of the optional header.
ByteString pe() {
  ByteString out = dosHeader(0x80);
  add(out, {"\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14});
  add(out, "This program cannot be run in DOS mode.\r\r\n$");
  zeros(out, 0x80 - out.size());
  add(out, {"PE\0\0", 4});
  le16(out, 0x8664);
  le16(out, 1);
  le32(out, 1700000000);
  le32(out, 0);
  le32(out, 0);
  le16(out, 0xF0);
  le16(out, 0x22);
  le16(out, 0x20B);
  zeros(out, 0x40);
  return out;
}

// A DOS program with no PE header: the header and a few instructions.
ByteString dosProgram() {
  ByteString out = dosHeader(0);
  add(out, {"\xB4\x09\xBA\x0D\x01\xCD\x21\xB8\x00\x4C\xCD\x21Hello$", 18});
  return out;
}

ByteString machO() {
  ByteString out = {0xCF, 0xFA, 0xED, 0xFE};
  for (std::uint32_t field : {0x01000007u, 3u, 2u, 0u, 0u, 0u, 0u}) le32(out, field);
  return out;
}

// A static library of one object file.
ByteString staticLibrary() {
  ByteString out = bytesOf("!<arch>\n");
  const ByteString object = elf(false);
  char header[61];
  std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", "notes.o/", "0", "0", "0", "644",
                object.size());
  add(out, std::string_view(header, 60));
  add(out, object);
  return out;
}

// --- Audio and video ------------------------------------------------------

// A tenth of a second of 8 kHz mono sound, 8-bit.
ByteString wave() {
  ByteString format;
  le16(format, 1);
  le16(format, 1);
  le32(format, 8000);
  le32(format, 8000);
  le16(format, 1);
  le16(format, 8);
  ByteString samples;
  for (int i = 0; i < 800; ++i) samples.push_back(static_cast<unsigned char>(128 + (i % 16 < 8 ? 40 : -40)));
  ByteString chunks;
  riffChunk(chunks, "fmt ", format);
  riffChunk(chunks, "data", samples);
  return riff("WAVE", chunks);
}

// The header list of an AVI file with its main header.
ByteString avi() {
  ByteString main;
  for (std::uint32_t field : {40000u, 0u, 0u, 0x10u, 25u, 0u, 1u, 0u, 320u, 240u, 0u, 0u, 0u, 0u})
    le32(main, field);
  ByteString list = bytesOf("hdrl");
  riffChunk(list, "avih", main);
  ByteString chunks;
  riffChunk(chunks, "LIST", list);
  return riff("AVI ", chunks);
}

// An ID3 version 2.3 tag with a title, then the first MPEG audio frame.
ByteString mp3() {
  ByteString frame = bytesOf("TIT2");
  const std::string title = std::string(1, '\0') + "Notes";
  be32(frame, static_cast<std::uint32_t>(title.size()));
  le16(frame, 0);
  add(frame, title);
  ByteString out = bytesOf({"ID3\x03\x00\x00", 6});
  add(out, ByteString{0, 0, 0, static_cast<unsigned char>(frame.size())});
  add(out, frame);
  add(out, {"\xFF\xFB\x90\x64", 4});
  zeros(out, 413);
  return out;
}

// The first page of an Ogg Vorbis stream, holding the identification
// header; the page checksum is left 0.
ByteString ogg() {
  ByteString out = bytesOf({"OggS\x00\x02", 6});
  le64(out, 0);
  le32(out, 0x1234);
  le32(out, 0);
  le32(out, 0);
  add(out, ByteString{1, 30});
  add(out, {"\x01vorbis", 7});
  le32(out, 0);
  out.push_back(1);
  le32(out, 44100);
  le32(out, 0);
  le32(out, 128000);
  le32(out, 0);
  add(out, ByteString{0xB8, 1});
  return out;
}

// FLAC's marker and stream information: 44.1 kHz, stereo, 16 bits.
ByteString flac() {
  ByteString out = bytesOf({"fLaC\x80\x00\x00\x22", 8});
  be16(out, 4096);
  be16(out, 4096);
  add(out, ByteString{0, 0, 0x10, 0, 0x20, 0});
  add(out, ByteString{0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0xAC, 0x44});
  zeros(out, 16);
  return out;
}

// The EBML header of a WebM file.
ByteString webm() {
  ByteString out = {0x1A, 0x45, 0xDF, 0xA3, 0x9F};
  add(out, ByteString{0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81, 0x01, 0x42, 0xF2, 0x81, 0x04, 0x42, 0xF3,
                      0x81, 0x08, 0x42, 0x82, 0x84});
  add(out, "webm");
  add(out, ByteString{0x42, 0x87, 0x81, 0x04, 0x42, 0x85, 0x81, 0x02});
  add(out, ByteString{0x18, 0x53, 0x80, 0x67, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  return out;
}

}  // namespace

std::vector<NonTextSample> nonTextSamples() {
  return {
      {"picture.png", png(), kImage},
      {"photo.jpg", jpeg(), kImage},
      {"pixel.gif", gif(), kImage},
      {"scan-little-endian.tif", tiff(false), kImage},
      {"scan-big-endian.tif", tiff(true), kImage},
      {"picture.bmp", bmp(), kImage},
      {"picture.webp", webp(), kImage},
      {"photo.heic", isoMedia("heic"), kImage},
      {"notes.zip", zipArchive({{"notes.txt", kText}, {"more/notes2.txt", kText}}), kArchive},
      {"empty.zip", bytesOf({"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22}), kArchive},
      {"notes.txt.gz", gzip(), kArchive},
      {"notes.txt.bz2", bzip2(), kArchive},
      {"notes.txt.xz", xz(), kArchive},
      {"notes.txt.zst", zstd(), kArchive},
      {"empty.7z", sevenZip(), kArchive},
      {"notes-posix.tar", tar(false), kArchive},
      {"notes-gnu.tar", tar(true), kArchive},
      {"program-elf", elf(true), kProgram},
      {"object-elf.o", elf(false), kProgram},
      {"program.exe", pe(), kProgram},
      {"dos-program.exe", dosProgram(), kProgram},
      {"program-macho", machO(), kProgram},
      {"library.a", staticLibrary(), kProgram},
      {"sound.wav", wave(), kAudioVideo},
      {"film.avi", avi(), kAudioVideo},
      {"song.mp3", mp3(), kAudioVideo},
      {"sound.ogg", ogg(), kAudioVideo},
      {"sound.flac", flac(), kAudioVideo},
      {"film.mp4", isoMedia("isom"), kAudioVideo},
      {"film.mov", isoMedia("qt  "), kAudioVideo},
      {"film.webm", webm(), kAudioVideo},
  };
}

}  // namespace icaddlint::autorec::samples
