// The decoders on the input after its first byte, which picks the encoding
// and the size of the blocks: read whole and in blocks, the items are the
// same, cover the input exactly, and a character re-encoded gives its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encoding/decoder.h"

namespace {

using icaddlint::DecodedItem;
using icaddlint::Decoder;
using icaddlint::Encoding;

// Does not return: the abort is what makes the fuzzer record the input, so callers need no exit
// path after it.
void fail(const char* what, std::uint64_t offset) {
  std::fprintf(stderr, "decode_fuzzer: %s at byte %llu\n", what, static_cast<unsigned long long>(offset));
  std::abort();
}

// Feeds the input in steps of blockSize and collects the items that come out. With bulkAscii set,
// runs of ASCII are taken through takeAscii and turned into items here, so the two calls below
// compare that path with plain next. A blockSize of zero would never advance the loop.
std::vector<DecodedItem> decode(Encoding encoding, const unsigned char* data, std::size_t size,
                                std::size_t blockSize, bool bulkAscii) {
  std::vector<DecodedItem> items;
  Decoder decoder(encoding);
  auto take = [&]() {
    for (;;) {
      if (bulkAscii) {
        std::span<const unsigned char> ascii = decoder.takeAscii();
        for (std::size_t i = 0; i < ascii.size(); ++i) {
          DecodedItem item;
          // The offset is the distance from the start of the whole input, not of the block, so the
          // span has to point into the caller's buffer.
          item.offset = static_cast<std::uint64_t>(ascii.data() + i - data);
          item.codePoint = ascii[i];
          item.length = 1;
          item.bytes[0] = ascii[i];
          items.push_back(item);
        }
        // Falls through to next only once takeAscii gives nothing; after one item from next the
        // loop asks for ASCII again.
        if (!ascii.empty()) continue;
      }
      DecodedItem item;
      if (!decoder.next(item)) return;
      items.push_back(item);
    }
  };
  for (std::size_t at = 0; at < size; at += blockSize) {
    // The last block is cut to what is left: 10 bytes in blocks of 4 are fed as 4, 4 and 2. Empty
    // input feeds nothing and goes straight to finish.
    decoder.feed(data + at, size - at < blockSize ? size - at : blockSize);
    take();
  }
  // The second take collects items that come out only once the decoder knows the input has ended.
  decoder.finish();
  take();
  return items;
}

// The bytes a well-formed character has in the encoding.
std::size_t encode(Encoding encoding, char32_t c, unsigned char* out) {
  switch (encoding) {
    case Encoding::kUtf8:
      if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
      }
      // U+00E9 gives C3 A9: the top bits 3 go into the lead byte, the low six bits 29 into the
      // trail byte.
      if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
      }
      if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
      }
      out[0] = static_cast<unsigned char>(0xF0 | c >> 18);
      out[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      return 4;
    case Encoding::kUtf16LittleEndian:
    case Encoding::kUtf16BigEndian: {
      const bool little = encoding == Encoding::kUtf16LittleEndian;
      // Writes one 16-bit unit in the chosen byte order: 20AC becomes AC 20 in little endian and
      // 20 AC in big endian.
      auto unit = [&](char32_t u, unsigned char* at) {
        at[little ? 1 : 0] = static_cast<unsigned char>(u >> 8);
        at[little ? 0 : 1] = static_cast<unsigned char>(u & 0xFF);
      };
      if (c < 0x10000) {
        unit(c, out);
        return 2;
      }
      // U+1F600 less 0x10000 is F600; its high ten bits 3D give D83D, its low ten bits 200 give
      // DE00.
      unit(0xD800 + ((c - 0x10000) >> 10), out);
      unit(0xDC00 + ((c - 0x10000) & 0x3FF), out + 2);
      return 4;
    }
    case Encoding::kWindows1252:
    case Encoding::kLatin1:
      break;
  }
  return 0;  // the single-byte tables are checked by the unit tests
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Encoding encoding = static_cast<Encoding>(data[0] % 5);
  // A first byte of 74 picks encoding 4 and, from 74 >> 3 = 9, blocks of 3 bytes. Blocks stay
  // between 1 and 7 bytes, so longer characters are often split.
  const std::size_t blockSize = 1 + (data[0] >> 3) % 7;
  const unsigned char* input = data + 1;
  --size;

  // size + 1 puts everything in one block and is not zero even when no input is left.
  const std::vector<DecodedItem> whole = decode(encoding, input, size, size + 1, false);
  const std::vector<DecodedItem> blocks = decode(encoding, input, size, blockSize, true);
  // Must come before the loop, which indexes blocks by the positions of whole.
  if (whole.size() != blocks.size()) fail("a different number of items in blocks", 0);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const DecodedItem& item = whole[i];
    const DecodedItem& other = blocks[i];
    if (item.offset != offset) fail("a gap or an overlap", offset);
    // The length is checked before the memcmp so that the comparison stays inside the input.
    if (item.length < 1 || item.length > 4 || offset + item.length > size) fail("a bad length", offset);
    if (std::memcmp(item.bytes, input + offset, item.length) != 0) fail("bytes not the input's", offset);
    if (other.offset != item.offset || other.length != item.length || other.illFormed != item.illFormed ||
        other.codePoint != item.codePoint)
      fail("another item in blocks", offset);
    if (item.illFormed) {
      if (item.codePoint != 0xFFFD) fail("an ill-formed item not U+FFFD", offset);
    } else {
      const char32_t c = item.codePoint;
      // Encoding again would not catch a lone surrogate, since encode turns it back into the same
      // bytes.
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail("not a Unicode scalar value", offset);
      unsigned char encoded[4];
      const std::size_t length = encode(encoding, c, encoded);
      // A length of 0 means encode has no answer for this encoding, and the comparison is skipped.
      if (length != 0 && (length != item.length || std::memcmp(encoded, item.bytes, length) != 0))
        fail("a character that does not encode to its bytes", offset);
    }
    offset += item.length;
  }
  if (offset != size) fail("input left over", offset);
  return 0;
}
