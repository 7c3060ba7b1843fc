#include "recognise/text_heuristics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "simd/kernels.h"

namespace icaddlint::autorec {
namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

bool isAsciiLetter(unsigned char byte) { return inRange(byte, 'A', 'Z') || inRange(byte, 'a', 'z'); }

// --- EBCDIC ---------------------------------------------------------------

constexpr std::size_t kMinEbcdicSample = 64;
constexpr unsigned char kEbcdicBlank = 0x40;

bool isEbcdicLetter(unsigned char byte) {
  constexpr std::array<std::array<unsigned char, 2>, 6> kRanges = {{
      {0x81, 0x89},
      {0x91, 0x99},
      {0xA2, 0xA9},
      {0xC1, 0xC9},
      {0xD1, 0xD9},
      {0xE2, 0xE9},
  }};
  return std::any_of(kRanges.begin(), kRanges.end(),
                     [byte](const auto& range) { return inRange(byte, range[0], range[1]); });
}

// Punctuation and line controls of the common EBCDIC code pages; the
// brackets, braces and backslash lie elsewhere in each (037, 500, 1047).
bool isEbcdicTextByte(unsigned char byte) {
  constexpr std::string_view kOthers =
      "\x05\x0C\x0D\x15\x25\x41\x4A\x4B\x4C\x4D\x4E\x4F\x50\x5A\x5B\x5C\x5D\x5E"
      "\x5F\x60\x61\x6A\x6B\x6C\x6D\x6E\x6F\x79\x7A\x7B\x7C\x7D\x7E\x7F\xA1\xAD"
      "\xB0\xBA\xBB\xBD\xC0\xD0\xE0";
  return isEbcdicLetter(byte) || byte == kEbcdicBlank || inRange(byte, 0xF0, 0xF9) ||
         kOthers.find(static_cast<char>(byte)) != std::string_view::npos;
}

// --- WordStar -------------------------------------------------------------

constexpr unsigned char kSoftReturn = 0x8D;
constexpr unsigned char kSoftSpace = 0xA0;
constexpr std::array<std::string_view, 12> kDotCommands = {"pa", "lm", "rm", "op", "he", "fo",
                                                           "pl", "mt", "mb", "po", "cw", "lh"};

struct WordStarEvidence {
  int softReturns = 0;
  int bareLineFeeds = 0;
  int dotCommands = 0;
  // Letters with bit 7 set after an ASCII letter: before a blank, as
  // WordStar marks word ends, or before a letter, as accents of a code page
  // stand inside words.
  int highWordEnds = 0;
  int highInsideWords = 0;
  int plainWordEnds = 0;
};

bool isBlankOrLineEnd(unsigned char byte) {
  return byte == ' ' || byte == kSoftSpace || byte == '\r' || byte == kSoftReturn;
}

bool isDotCommandAt(Bytes head, std::size_t at) {
  if (at != 0 && head[at - 1] != '\n') return false;
  const std::string_view text = textAt(head, at, 3);
  if (text.size() != 3 || text[0] != '.') return false;
  const char name[] = {static_cast<char>(text[1] | 0x20), static_cast<char>(text[2] | 0x20)};
  const bool known =
      std::find(kDotCommands.begin(), kDotCommands.end(), std::string_view(name, 2)) != kDotCommands.end();
  return known && (at + 3 == head.size() || !isAsciiLetter(head[at + 3]));
}

bool isHighLetter(unsigned char byte) {
  return byte >= 0x80 && isAsciiLetter(static_cast<unsigned char>(byte & 0x7F));
}

void countLineEnd(unsigned char byte, WordStarEvidence& evidence) {
  if (byte == kSoftReturn) ++evidence.softReturns;
  else if (byte != '\r') ++evidence.bareLineFeeds;
}

// Looks at the byte at `at` between its neighbours. A marked letter counts
// only after an ASCII letter, as the rest of a WordStar word is plain ASCII;
// in Cyrillic or Greek code pages whole words have bit 7 set.
void countAt(Bytes head, std::size_t at, WordStarEvidence& evidence) {
  const unsigned char byte = head[at], next = head[at + 1];
  if (next == '\n') countLineEnd(byte, evidence);
  if (isAsciiLetter(byte) && isBlankOrLineEnd(next)) ++evidence.plainWordEnds;
  if (!isHighLetter(byte) || at == 0 || !isAsciiLetter(head[at - 1])) return;
  if (isBlankOrLineEnd(next)) ++evidence.highWordEnds;
  if (isAsciiLetter(next)) ++evidence.highInsideWords;
}

WordStarEvidence gatherWordStarEvidence(Bytes head) {
  WordStarEvidence evidence;
  for (std::size_t at = 0; at < head.size(); ++at) {
    if (isDotCommandAt(head, at)) ++evidence.dotCommands;
    if (at + 1 < head.size()) countAt(head, at, evidence);
  }
  return evidence;
}

// WordStar ends every line with a carriage return, soft or hard; a text
// whose lines end in line feeds alone may have "ì" (0x8D in code page 437)
// or "č" (C4 8D in UTF-8) before them.
bool breaksLinesSoftly(const WordStarEvidence& evidence) {
  return evidence.softReturns >= 3 && evidence.bareLineFeeds == 0;
}

// Most words end in a marked letter and hardly any marked letter stands
// inside a word: the reverse of accented text, where word-final accents are
// a minority and accents inside words are common.
bool marksWordEnds(const WordStarEvidence& evidence) {
  return evidence.highWordEnds >= 16 && evidence.highInsideWords * 20 <= evidence.highWordEnds &&
         evidence.highWordEnds * 2 >= evidence.plainWordEnds;
}

}  // namespace

bool isPlainAsciiByte(unsigned char byte) {
  constexpr std::string_view kControls = "\t\r\n\f\x1A";
  return inRange(byte, 0x20, 0x7E) || kControls.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The high bit of each byte of word that is below 0x20 or from 0x7F on (and
// maybe of a few bytes after such a byte).
std::uint64_t oddBytesOf(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t deletes = word ^ (kOnes * 0x7F);
  return (word | ((word - kOnes * 0x20) & ~word) | ((deletes - kOnes) & ~deletes)) & kHighs;
}

bool isPlainAscii(Bytes head) {
  // A block of 64 bytes with no byte below 0x20 and none from 0x7F on passes
  // at once; only its words with a line end or another control are looked
  // at byte by byte. The head of a text file is read whole, so this matters.
  constexpr std::size_t kWord = 8;
  constexpr std::size_t kBlock = 8 * kWord;
  const auto plainWord = [&head](std::size_t at) {
    return std::all_of(head.begin() + static_cast<std::ptrdiff_t>(at),
                       head.begin() + static_cast<std::ptrdiff_t>(at + kWord), isPlainAsciiByte);
  };
  std::size_t at = 0;
  at = simd::kernels().plainTextBlocks(head.data(), head.size());
  for (; at + kBlock <= head.size(); at += kBlock) {
    std::uint64_t words[8];
    std::memcpy(words, head.data() + at, sizeof words);
    std::uint64_t odd = 0;
    for (std::uint64_t word : words) odd |= oddBytesOf(word);
    if (odd == 0) continue;
    for (std::size_t k = 0; k < 8; ++k)
      if (oddBytesOf(words[k]) != 0 && !plainWord(at + k * kWord)) return false;
  }
  for (; at + kWord <= head.size(); at += kWord) {
    std::uint64_t word;
    std::memcpy(&word, head.data() + at, sizeof word);
    if (oddBytesOf(word) != 0 && !plainWord(at)) return false;
  }
  return !head.empty() &&
         std::all_of(head.begin() + static_cast<std::ptrdiff_t>(at), head.end(), isPlainAsciiByte);
}

bool looksLikeUtf16(Bytes head) {
  constexpr std::size_t kSampleSize = 512;
  constexpr std::size_t kMinSample = 32;
  if (startsWith(head, "\xFE\xFF")) return true;
  if (startsWith(head, "\xFF\xFE")) return !startsWith(head, {"\xFF\xFE\0\0", 4});
  const std::size_t sample = std::min(head.size(), kSampleSize) & ~std::size_t{1};
  if (sample < kMinSample) return false;
  if (std::memchr(head.data(), 0, sample) == nullptr) return false;  // text has no zeros at all
  std::size_t zeros[2] = {0, 0};
  for (std::size_t at = 0; at < sample; ++at)
    if (head[at] == 0) ++zeros[at % 2];
  const std::size_t pairs = sample / 2;
  const auto skewed = [pairs](std::size_t many, std::size_t few) {
    return many * 10 > pairs * 4 && few * 20 < pairs;
  };
  return skewed(zeros[0], zeros[1]) || skewed(zeros[1], zeros[0]);
}

// Mostly EBCDIC letters with EBCDIC blanks between them, and hardly a
// blank or line feed of ASCII. A text in an ASCII-based code page or in
// UTF-8 separates its words with 0x20, and the EBCDIC blank 0x40 is "@"
// there, which no text has at every twentieth byte. The letters of ASCII
// are no sign either way: EBCDIC's punctuation ". < ( + | & ! , % _ > ?"
// and its slash are the bytes of "K L M N O P Z k l m n o a".
bool looksLikeEbcdic(Bytes head) {
  if (head.size() < kMinEbcdicSample) return false;
  std::size_t letters = 0, blanks = 0, textBytes = 0, asciiBlanks = 0;
  for (unsigned char byte : head) {
    letters += isEbcdicLetter(byte);
    blanks += byte == kEbcdicBlank;
    textBytes += isEbcdicTextByte(byte);
    asciiBlanks += byte == ' ' || byte == '\n';
  }
  const std::size_t n = head.size();
  return letters * 2 >= n && blanks * 20 >= n && textBytes * 10 >= n * 9 && asciiBlanks * 10 < blanks;
}

// Two of three signs: soft returns, dot commands at line starts, and word
// ends marked in bit 7. Each alone could be chance (troff has ".po" too).
bool looksLikeWordStar(Bytes head) {
  const WordStarEvidence evidence = gatherWordStarEvidence(head);
  const int signs =
      int{breaksLinesSoftly(evidence)} + int{evidence.dotCommands >= 2} + int{marksWordEnds(evidence)};
  return signs >= 2;
}

}  // namespace icaddlint::autorec
