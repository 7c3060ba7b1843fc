/*
 * Builds small sample files as byte vectors in memory: text in several legacy code pages and in
 * UTF-16, WordStar documents, compound files and zip archives. Two styles of writing run through
 * it. Formats made of a running sequence grow a vector with the append helpers, while the compound
 * file is allocated whole, filled with zeros, and patched at fixed offsets with the put helpers.
 * Text goes from UTF-8 to code points and then through a code page to single bytes, and a
 * character without a mapping ends in an exception. No function keeps state between calls apart
 * from the constant lookup tables.
 */
#include "autorec/format_samples.h"

#include <map>
#include <stdexcept>

namespace icaddlint::autorec::samples {
namespace {

// Only the low 16 bits of the value are kept, low byte first, so 0x1234 becomes 34 12. The buffer
// must already reach past the position: at() throws std::out_of_range rather than extending it.
void putLe16(ByteString& bytes, std::size_t at, std::uint32_t value) {
  bytes.at(at) = static_cast<unsigned char>(value);
  bytes.at(at + 1) = static_cast<unsigned char>(value >> 8);
}

// Grows the buffer before writing, because putLe16() never extends it.
void appendLe16(ByteString& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 2);
  putLe16(bytes, bytes.size() - 2, value);
}

void appendLe32(ByteString& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 4);
  putLe32(bytes, bytes.size() - 4, value);
}

// GCC 12 at -O3 takes the inlined move of a vector's old elements, when it
// has none, for a write past its end (-Wstringop-overflow); it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
void append(ByteString& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Expects well-formed UTF-8, as continuation bytes are not checked. A sequence cut off at the end
// of the text throws std::out_of_range from at().
std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask strips the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For é, the bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) code = code << 6 | (static_cast<unsigned char>(text.at(at + i)) & 0x3F);
    out.push_back(code);
    at += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

// Special sector numbers and the empty link of compound files.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
// Equal to kFreeSector in value but used for directory links, not in the allocation table.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// WordStar sets bit 7 of the last letter of each word.
void markLastLetter(ByteString& bytes) {
  // An empty buffer reads as 0, which is no letter, so back() is not reached. Punctuation, control
  // bytes and letters already marked also stay as they are; 'e' (0x65) becomes 0xE5.
  const unsigned char last = bytes.empty() ? 0 : bytes.back();
  if ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z')) bytes.back() |= 0x80;
}

using CodeTable = std::map<char32_t, unsigned char>;

// Holds only characters above U+00FF; encodeCharacter() passes lower codes through without a
// lookup.
const CodeTable& windows1252Extras() {
  static const CodeTable table = {{U'€', 0x80}, {U'…', 0x85}, {U'‘', 0x91}, {U'’', 0x92},
                                  {U'“', 0x93}, {U'”', 0x94}, {U'–', 0x96}, {U'—', 0x97}};
  return table;
}

// Lists no ASCII characters, since encodeCharacter() handles those before it looks here. The same
// holds for macRomanTable().
const CodeTable& cp437Table() {
  static const CodeTable table = {
      {U'ü', 0x81}, {U'é', 0x82}, {U'â', 0x83}, {U'ä', 0x84}, {U'à', 0x85}, {U'ç', 0x87}, {U'ê', 0x88},
      {U'è', 0x8A}, {U'ï', 0x8B}, {U'î', 0x8C}, {U'ì', 0x8D}, {U'Ä', 0x8E}, {U'É', 0x90}, {U'ô', 0x93},
      {U'ö', 0x94}, {U'ò', 0x95}, {U'û', 0x96}, {U'ù', 0x97}, {U'Ö', 0x99}, {U'Ü', 0x9A}, {U'á', 0xA0},
      {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3}, {U'ñ', 0xA4}, {U'«', 0xAE}, {U'»', 0xAF}, {U'│', 0xB3},
      {U'┤', 0xB4}, {U'╗', 0xBB}, {U'╝', 0xBC}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┴', 0xC1}, {U'┬', 0xC2},
      {U'├', 0xC3}, {U'─', 0xC4}, {U'┼', 0xC5}, {U'╚', 0xC8}, {U'╔', 0xC9}, {U'═', 0xCD}, {U'║', 0xBA},
      {U'┘', 0xD9}, {U'┌', 0xDA}, {U'ß', 0xE1}, {U'±', 0xF1}, {U'°', 0xF8}, {U'·', 0xFA}};
  return table;
}

const CodeTable& macRomanTable() {
  static const CodeTable table = {
      {U'Ä', 0x80}, {U'É', 0x83},      {U'Ö', 0x85}, {U'Ü', 0x86}, {U'á', 0x87}, {U'à', 0x88}, {U'â', 0x89},
      {U'ä', 0x8A}, {U'ç', 0x8D},      {U'é', 0x8E}, {U'è', 0x8F}, {U'ê', 0x90}, {U'ë', 0x91}, {U'í', 0x92},
      {U'î', 0x94}, {U'ï', 0x95},      {U'ñ', 0x96}, {U'ó', 0x97}, {U'ô', 0x99}, {U'ö', 0x9A}, {U'ú', 0x9C},
      {U'û', 0x9E}, {U'ü', 0x9F},      {U'•', 0xA5}, {U'ß', 0xA7}, {U'©', 0xA9}, {U'«', 0xC7}, {U'»', 0xC8},
      {U'…', 0xC9}, {U'\u00A0', 0xCA}, {U'œ', 0xCF}, {U'–', 0xD0}, {U'—', 0xD1}, {U'“', 0xD2}, {U'”', 0xD3},
      {U'‘', 0xD4}, {U'’', 0xD5}};
  return table;
}

// Unlike the other tables this one must list ASCII characters too, because EBCDIC gives them
// different codes.
const CodeTable& ebcdic037Table() {
  static const CodeTable table = [] {
    CodeTable built = {{U' ', 0x40},  {U'.', 0x4B}, {U'(', 0x4D},  {U'!', 0x5A}, {U')', 0x5D},  {U';', 0x5E},
                       {U'-', 0x60},  {U',', 0x6B}, {U'?', 0x6F},  {U':', 0x7A}, {U'\'', 0x7D}, {U'"', 0x7F},
                       {U'\n', 0x25}, {U'é', 0x51}, {U'\r', 0x0D}, {U'<', 0x4C}, {U'>', 0x6E},  {U'/', 0x61},
                       {U'&', 0x50},  {U'=', 0x7E}, {U'+', 0x4E},  {U'%', 0x6C}, {U'_', 0x6D},  {U'#', 0x7B}};
    // EBCDIC letters are not contiguous: 'i' is 0x89 but 'j' is 0x91, and 's' starts at 0xA2. Each
    // run therefore has its own start in kStarts, at the same index; 'k' is at position 1 of the
    // second run and gets 0x91 + 1 = 0x92.
    constexpr std::string_view kRuns[] = {"abcdefghi", "jklmnopqr", "stuvwxyz",  "ABCDEFGHI",
                                          "JKLMNOPQR", "STUVWXYZ",  "0123456789"};
    constexpr unsigned char kStarts[] = {0x81, 0x91, 0xA2, 0xC1, 0xD1, 0xE2, 0xF0};
    for (std::size_t run = 0; run < std::size(kRuns); ++run)
      for (std::size_t i = 0; i < kRuns[run].size(); ++i)
        built[static_cast<char32_t>(kRuns[run][i])] = static_cast<unsigned char>(kStarts[run] + i);
    return built;
  }();
  return table;
}

unsigned char encodeCharacter(char32_t code, CodePage page) {
  switch (page) {
    case CodePage::kEbcdic037:
      return ebcdic037Table().at(code);
    case CodePage::kLatin1:
      if (code < 0x100) return static_cast<unsigned char>(code);
      break;
    case CodePage::kWindows1252:
      if (code < 0x100) return static_cast<unsigned char>(code);
      return windows1252Extras().at(code);
    case CodePage::kWindows1251:
      if (code < 0x80) return static_cast<unsigned char>(code);
      // The 64 letters from U+0410 to U+044F keep their order in 0xC0 to 0xFF, so Б (U+0411)
      // becomes 0xC1. Ё and ё lie outside that range and throw.
      if (code >= U'А' && code <= U'я') return static_cast<unsigned char>(0xC0 + (code - U'А'));
      break;
    case CodePage::kCp437:
      if (code < 0x80) return static_cast<unsigned char>(code);
      return cp437Table().at(code);
    case CodePage::kMacRoman:
      if (code < 0x80) return static_cast<unsigned char>(code);
      return macRomanTable().at(code);
  }
  // Reached by the pages that break out of the switch; the table lookups throw the same type from
  // at(), so callers see one kind of failure.
  throw std::out_of_range("character outside the code page");
}

}  // namespace

void putLe32(ByteString& bytes, std::size_t at, std::uint32_t value) {
  putLe16(bytes, at, value & 0xFFFF);
  putLe16(bytes, at + 2, value >> 16);
}

// The length of the view decides what is copied. A literal with zero bytes inside needs an
// explicit size, or the view ends at the first of them.
ByteString bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

ByteString concat(const std::vector<ByteString>& parts) {
  ByteString out;
  for (const ByteString& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

ByteString encode(std::string_view utf8, CodePage page) {
  ByteString out;
  for (char32_t code : decodeUtf8(utf8)) out.push_back(encodeCharacter(code, page));
  return out;
}

// The same false -Wstringop-overflow as in append().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// Each input byte becomes one unit with a zero high byte, which is right for ASCII only.
ByteString utf16(std::string_view ascii, ByteOrder order, bool withMark) {
  ByteString out;
  const auto put = [&](unsigned char high, unsigned char low) {
    if (order == ByteOrder::kBigEndian) out.insert(out.end(), {high, low});
    else out.insert(out.end(), {low, high});
  };
  // The mark goes through the same swap as the text, so it comes out as FE FF in big-endian order
  // and FF FE in little-endian order.
  if (withMark) put(0xFE, 0xFF);
  for (char c : ascii) put(0, static_cast<unsigned char>(c));
  return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ByteString wordStar(const WordStarSigns& signs) {
  // Paragraphs as the editor wraps them: its own line breaks are soft
  // returns, the paragraph's end a hard one; ^B toggles bold.
  const std::vector<std::vector<std::string_view>> paragraphs = {
      {"The annual report of the committee is due at the end",
       "of the month. Each member should send the secretary a",
       "short account of the \x02work\x02 done during the year, with"},
      {"the names of those who helped and the costs of the",
       "meetings held in the town hall, so that the treasurer",
       "can close the accounts before the general meeting."},
      {"Members who cannot attend may vote by letter; their",
       "letters must reach the secretary a week in advance."}};
  ByteString out;
  if (signs.dotCommands) append(out, ".op\r\n.pl 66\r\n.mt 3\r\n.mb 8\r\n.lm 5\r\n.rm 65\r\n");
  for (const auto& lines : paragraphs) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (char c : lines[i]) {
        // The mark must be set before the space is stored, while the word's last byte is still at
        // the end. After "work" that byte is the closing ^B, so its 'k' stays unmarked.
        if (c == ' ' && signs.markedWordEnds) markLastLetter(out);
        out.push_back(static_cast<unsigned char>(c));
      }
      // The last word of a line has no space after it, so it is marked here, before the line break
      // hides it.
      if (signs.markedWordEnds) markLastLetter(out);
      // Only breaks inside a paragraph can be soft; its last line always gets the hard return. The
      // soft one is a carriage return with bit 7 set, 0x8D, then a line feed.
      const bool soft = i + 1 < lines.size() && signs.softReturns;
      append(out, soft ? "\x8D\n" : "\r\n");
    }
    if (signs.dotCommands) append(out, ".pa\r\n");
  }
  return out;
}

// The header fills one whole sector and the table is sector 0, right behind it: byte 512 for shift
// 9, 4096 for shift 12.
std::size_t compoundFatOffset(unsigned sectorShift) { return std::size_t{1} << sectorShift; }

// The file is laid out as header, one allocation-table sector, then the directory. The streams
// exist as directory entries only; their start and size fields stay zero.
ByteString compoundFile(const std::vector<std::u16string>& streamNames, unsigned sectorShift,
                        const std::vector<std::u16string>& embeddedNames) {
  struct Entry {
    std::u16string name;
    // 5 is the root, 1 a storage and 2 a stream.
    unsigned char type;
    std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
  };
  using Level = std::vector<std::pair<std::u16string, unsigned char>>;
  std::vector<Entry> entries = {{u"Root Entry", 5}};
  // The entries of one storage as a balanced tree of sibling links, with the
  // middle one hanging from the parent.
  const auto addLevel = [&entries](std::size_t parent, const Level& level) {
    const auto first = static_cast<std::uint32_t>(entries.size());
    for (const auto& [name, type] : level) entries.push_back({name, type});
    // Links the half-open range [from, to) and returns the index of its top entry, or kNoEntry
    // when it is empty. Entries 1 to 3 give 2 on top, with 1 on its left and 3 on its right. The
    // lambda receives itself as an argument to recurse, and the return for the empty range must
    // come first, since it fixes the return type those calls need.
    const auto link = [&entries](auto& self, std::uint32_t from, std::uint32_t to) {
      if (from == to) return kNoEntry;
      const std::uint32_t middle = from + (to - from) / 2;
      entries[middle].left = self(self, from, middle);
      entries[middle].right = self(self, middle + 1, to);
      return middle;
    };
    entries.at(parent).child = link(link, first, static_cast<std::uint32_t>(entries.size()));
  };
  const auto streams = [](const std::vector<std::u16string>& names) {
    Level level;
    for (const std::u16string& name : names) level.emplace_back(name, 2);
    return level;
  };
  Level top = streams(streamNames);
  if (!embeddedNames.empty()) top.emplace_back(u"MBD0001A2B3", 1);
  // The root's level must be added first: with three streams they take indexes 1 to 3 and the
  // storage 4, the parent used for the embedded names.
  addLevel(0, top);
  // The storage comes last among the root's entries.
  if (!embeddedNames.empty()) addLevel(streamNames.size() + 1, streams(embeddedNames));

  const std::size_t sectorSize = std::size_t{1} << sectorShift;
  const std::size_t entriesPerSector = sectorSize / 128;
  // Rounds up: 512-byte sectors hold four 128-byte entries, so five entries need (5 + 3) / 4 = 2
  // sectors.
  const std::size_t directorySectors = (entries.size() + entriesPerSector - 1) / entriesPerSector;
  ByteString file(sectorSize * (2 + directorySectors), 0);
  const std::string_view signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::copy(signature.begin(), signature.end(), file.begin());
  putLe16(file, 0x18, 0x3E);
  putLe16(file, 0x1A, sectorShift == 9 ? 3 : 4);
  putLe16(file, 0x1C, 0xFFFE);
  putLe16(file, 0x1E, sectorShift);
  putLe16(file, 0x20, 6);
  putLe32(file, 0x2C, 1);  // one allocation-table sector, sector 0
  putLe32(file, 0x30, 1);  // the directory starts at sector 1
  putLe32(file, 0x38, 0x1000);
  putLe32(file, 0x3C, kEndOfChain);
  putLe32(file, 0x44, kEndOfChain);
  // These 109 slots end exactly at byte 512 and list the table's sectors. All are set free first,
  // then slot 0 is pointed at sector 0, so the order matters.
  for (std::size_t slot = 0; slot < 109; ++slot) putLe32(file, 0x4C + 4 * slot, kFreeSector);
  putLe32(file, 0x4C, 0);

  const std::size_t fat = compoundFatOffset(sectorShift);
  // Everything starts free, then the table's own sector and the directory chain overwrite their
  // entries. With two directory sectors, entry 1 holds 2 and entry 2 ends the chain. One 512-byte
  // table has 128 entries, which leaves room for 127 directory sectors.
  for (std::size_t i = 0; i < sectorSize / 4; ++i) putLe32(file, fat + 4 * i, kFreeSector);
  putLe32(file, fat, kFatSector);
  for (std::size_t s = 1; s <= directorySectors; ++s)
    putLe32(file, fat + 4 * s, s == directorySectors ? kEndOfChain : std::uint32_t(s + 1));

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 2 * sectorSize + 128 * i;
    const Entry& entry = entries[i];
    // The name field is 64 bytes, so a name may have at most 31 units; a longer one would run into
    // the fields behind it. The terminating zero comes from the zero fill.
    for (std::size_t c = 0; c < entry.name.size(); ++c) putLe16(file, at + 2 * c, entry.name[c]);
    // The length is in bytes and counts the terminator: "Root Entry" gives 2 * (10 + 1) = 22.
    putLe16(file, at + 0x40, static_cast<std::uint32_t>(2 * (entry.name.size() + 1)));
    file.at(at + 0x42) = entry.type;
    putLe32(file, at + 0x44, entry.left);
    putLe32(file, at + 0x48, entry.right);
    putLe32(file, at + 0x4C, entry.child);
  }
  return file;
}

ByteString zipArchive(const std::vector<ZipEntry>& entries, bool withCentralDirectory) {
  ByteString out, directory;
  for (const ZipEntry& entry : entries) {
    // Taken before the local header is written, because the directory record must point at its
    // start. After a first entry with a 9-byte name and 5 bytes of data, the second starts at 30 +
    // 9 + 5 = 44.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto nameSize = static_cast<std::uint32_t>(entry.name.size());
    const auto dataSize = static_cast<std::uint32_t>(entry.data.size());
    appendLe32(out, 0x04034B50);
    for (std::uint32_t field : {20u, 0u, 0u, 0u, 0u}) appendLe16(out, field);
    // The checksum, then the compressed and the full size, which are equal because the data is
    // stored.
    for (std::uint32_t field : {0u, dataSize, dataSize}) appendLe32(out, field);
    appendLe16(out, nameSize);
    appendLe16(out, 0);
    append(out, entry.name);
    append(out, entry.data);

    appendLe32(directory, 0x02014B50);
    for (std::uint32_t field : {20u, 20u, 0u, 0u, 0u, 0u}) appendLe16(directory, field);
    for (std::uint32_t field : {0u, dataSize, dataSize}) appendLe32(directory, field);
    for (std::uint32_t field : {nameSize, 0u, 0u, 0u, 0u}) appendLe16(directory, field);
    appendLe32(directory, 0);
    appendLe32(directory, offset);
    append(directory, entry.name);
  }
  if (!withCentralDirectory) return out;
  // Must be read before the directory is appended, as the end record needs the directory's start.
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  const auto count = static_cast<std::uint32_t>(entries.size());
  appendLe32(out, 0x06054B50);
  // The entry count is written twice in 16-bit fields, so it must stay below 65536. With no
  // entries the archive is just this 22-byte end record.
  for (std::uint32_t field : {0u, 0u, count, count}) appendLe16(out, field);
  appendLe32(out, static_cast<std::uint32_t>(directory.size()));
  appendLe32(out, directoryOffset);
  appendLe16(out, 0);
  return out;
}

}  // namespace icaddlint::autorec::samples
