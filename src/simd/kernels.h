#pragma once

// The passes' kernels written for each kind of processor, behind this one header: the
// scans that take many bytes at a time. generic.cc holds the fallback any
// processor runs, avx2.cc the vector kernels; kernels() picks once which of
// them this processor runs, so that no pass tests the processor itself.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace icaddlint {

// Outside a tag, most bytes need nothing but counting: the blank and the
// visible characters that are neither markup nor reported by themselves.
// The special ones are taken in a few ranges, so that many bytes can be
// classed at once; the ranges hold some harmless extras ('?', '[', ']').
constexpr bool isSpecialByte(int c) {
  return c < ' ' || c > 'z' || (c >= '[' && c <= '`') || (c >= '<' && c <= '@') || c == '&';
}

// The control characters that a decoded stream never holds: tab, line feed,
// form feed and carriage return stay.
constexpr bool isRemovedControl(char32_t c) { return c <= 8 || c == 11 || (c >= 14 && c <= 31); }

// The bytes of a decoded source that stand in the stream as they are and
// need nothing from the reader: ASCII less the removed controls and "&",
// which may begin a numeric character reference.
constexpr bool isPlainDecodedByte(int c) {
  return c >= 0 && c < 128 && !isRemovedControl(static_cast<char32_t>(c)) && c != '&';
}

struct PlainRun {
  const unsigned char* end;  // the first special byte, or the end of the bytes
  int32_t blanks;
};

// Read as bytes, the characters of UTF-8 of two bytes that a text run may
// take too: those whose bytes have both been met before, each byte counted
// in counts, indexed by its value (a count of 0, a byte not yet met, needs
// its first place noted: it ends the run). taken counts the characters.
struct HighPairs {
  int64_t* counts = nullptr;
  int64_t taken = 0;
};

namespace simd {

// The marks of a block of 64 bytes, bit i for its byte i: the special bytes
// (isSpecialByte), where a plain run stops, and the blanks, which it counts.
// The passes classify a block once and walk from mark to mark in it.
struct BlockMarks {
  uint64_t special;
  uint64_t blank;
  int64_t blanks;  // the bits of blank, counted where the processor counts them
};
inline constexpr std::size_t kMarkBlock = 64;

// Where a decoded source's text does not follow the source byte for byte:
// what its piece of text came from.
struct TextSegment {
  uint32_t at = 0;      // its first character in the text
  uint32_t offset = 0;  // its first byte, from the batch's first
  uint32_t index = 0;   // its first source character, from the batch's first
  char32_t codePoint = 0;
  uint16_t length = 0;        // characters in the text, 0 for a dropped one
  uint16_t sourceLength = 0;  // bytes in the source
  uint16_t characters = 0;    // source characters: a letter and its marks are several
  bool bytes = false;         // an ill-formed sequence, each byte as it stands
};

// The replacement text of a character, as the reader keeps the last few in
// a table indexed by the code point modulo its size.
struct CachedReplacement {
  char32_t codePoint = 0x110000;  // none
  uint8_t size = 0;
  bool entity = false;
  char text[16] = {};
};

// The quick translation of UTF-8: plain bytes and characters of two bytes
// with an entity and no combining mark after them, written to the text, a
// segment for each such character. It stops at anything else, where the
// reader goes on one character at a time.
struct QuickTranslation {
  // In: the source's bytes [p, to) and where the text goes, out, up to
  // textLimit (a block more may be written past it). A run of plain bytes
  // that goes on past runHandedOut ends it, goesOn then set: that run is
  // handed out where it stands.
  const unsigned char* p = nullptr;
  const unsigned char* to = nullptr;
  unsigned char* out = nullptr;
  const unsigned char* textLimit = nullptr;
  const unsigned char* text = nullptr;
  std::ptrdiff_t runHandedOut = 0;
  TextSegment* segments = nullptr;
  std::size_t segmentCount = 0;
  std::size_t segmentLimit = 0;
  // The batch's offset and index of the byte p stood at on the first call.
  const unsigned char* from = nullptr;
  int64_t firstOffset = 0;
  int64_t firstIndex = 0;
  const CachedReplacement* replacements = nullptr;
  std::size_t replacementCount = 0;
  // Out, as well as p, out and segmentCount moved on: the characters of two
  // bytes taken, all calls together; a character whose replacement is not
  // in the table yet (the reader puts it there and calls again), or none.
  int64_t twoByteCharacters = 0;
  bool goesOn = false;
  char32_t uncached = 0x110000;
};

struct Kernels {
  // The bytes of [p, end) up to the first special one, and their blanks.
  // With copy, the run's bytes are copied there too, and maybe some after
  // it: copy must have room for end - p bytes.
  PlainRun (*scanPlainRun)(const unsigned char* p, const unsigned char* end, char* copy);
  // The same, but an "&" that neither a blank nor a "#" follows is plain
  // too, and with pairs, so are the characters of two bytes it takes.
  PlainRun (*scanTextRun)(const unsigned char* p, const unsigned char* end);
  PlainRun (*scanTextRunWithPairs)(const unsigned char* p, const unsigned char* end, HighPairs* pairs);
  // The first byte of [p, end) that is not a plain decoded byte, or end;
  // copyPlainBytes copies the bytes before it to out too, which has room for
  // end - p bytes.
  const unsigned char* (*plainBytes)(const unsigned char* p, const unsigned char* end);
  const unsigned char* (*copyPlainBytes)(const unsigned char* p, const unsigned char* end,
                                         unsigned char* out);
  // The first byte of [p, end) above ASCII, or end.
  const unsigned char* (*endOfAscii)(const unsigned char* p, const unsigned char* end);
  void (*translateQuickly)(QuickTranslation& translation);
  // The marks of [p, end), a block of 64 bytes at a time, into up to count
  // blocks of marks; a last block cut by end has every bit past end set in
  // special, and none in blank. Gives back the blocks written.
  std::size_t (*classifyBlocks)(const unsigned char* p, const unsigned char* end, BlockMarks* marks,
                                std::size_t count);
  // For the recogniser: where the first block of 32 bytes from bytes that
  // holds a byte that is no plain text (a control but the tab, line ends,
  // form feed and Ctrl-Z, the delete, a byte above ASCII) begins, or the end
  // of the last whole block looked at. The generic kernel looks at none and
  // gives 0: its caller tests the bytes a word at a time.
  std::size_t (*plainTextBlocks)(const unsigned char* bytes, std::size_t size);
  const char* name;
};

// The kernels of this processor: the vector ones where it has them, chosen
// on the first call.
const Kernels& chooseKernels();
extern std::atomic<const Kernels*> chosenKernels;
inline const Kernels& kernels() {
  const Kernels* chosen = chosenKernels.load(std::memory_order_relaxed);
  return chosen != nullptr ? *chosen : chooseKernels();
}
// The fallback, which every processor runs; the tests hold the others to it.
const Kernels& genericKernels();

}  // namespace simd
}  // namespace icaddlint
