#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "encoding/decoder.h"

namespace icaddlint {
namespace {

using Bytes = std::basic_string<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Decoding {
  std::vector<DecodedItem> items;
  std::string described;  // "U+0041 !E280 ...", one word an item
};

std::string describe(const DecodedItem& item) {
  char text[16];
  if (!item.illFormed) {
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(item.codePoint));
    return text;
  }
  std::string word = "!";
  for (unsigned i = 0; i < item.length; ++i) {
    std::snprintf(text, sizeof text, "%02X", item.bytes[i]);
    word += text;
  }
  return word;
}

// Decodes input handed in blocks of blockSize bytes, with bulkAscii taking
// ASCII runs in bulk where the decoder offers them, and checks that the items
// cover the input exactly, in order, each with its own bytes.
Decoding decode(const Bytes& input, Encoding encoding, std::size_t blockSize, bool bulkAscii = true) {
  Decoding result;
  Decoder decoder(encoding);
  auto take = [&]() {
    for (;;) {
      std::span<const unsigned char> ascii;
      if (bulkAscii) ascii = decoder.takeAscii();
      if (!ascii.empty()) {
        for (std::size_t i = 0; i < ascii.size(); ++i) {
          DecodedItem item;
          item.offset = static_cast<std::uint64_t>(ascii.data() + i - input.data());
          item.codePoint = ascii[i];
          item.length = 1;
          item.bytes[0] = ascii[i];
          result.items.push_back(item);
        }
        continue;
      }
      DecodedItem item;
      if (!decoder.next(item)) return;
      result.items.push_back(item);
    }
  };
  for (std::size_t at = 0; at < input.size(); at += blockSize) {
    decoder.feed(input.data() + at, std::min(blockSize, input.size() - at));
    take();
  }
  decoder.finish();
  take();
  DecodedItem item;
  EXPECT_FALSE(decoder.next(item));  // stays at the end

  std::uint64_t expectedOffset = 0;
  for (const DecodedItem& decoded : result.items) {
    EXPECT_EQ(decoded.offset, expectedOffset);
    EXPECT_GE(decoded.length, 1);
    EXPECT_LE(decoded.length, 4);
    EXPECT_EQ(Bytes(decoded.bytes, decoded.length), input.substr(decoded.offset, decoded.length));
    if (decoded.illFormed) {
      EXPECT_EQ(decoded.codePoint, 0xFFFDu);
    }
    expectedOffset += decoded.length;
    if (!result.described.empty()) result.described += ' ';
    result.described += describe(decoded);
  }
  EXPECT_EQ(expectedOffset, input.size());
  return result;
}

struct Case {
  Encoding encoding;
  std::string bytes;
  std::string items;
};

// Every case is decoded whole and in blocks of one to five bytes, so that each
// sequence is also cut by a block boundary at every place, and each way once
// with ASCII taken in bulk and once character by character.
void expectDecodings(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Bytes input = bytesOf(c.bytes);
    for (std::size_t blockSize :
         {input.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}})
      for (bool bulkAscii : {true, false})
        EXPECT_EQ(decode(input, c.encoding, blockSize, bulkAscii).described, c.items)
            << "case \"" << c.items << "\", blocks of " << blockSize << (bulkAscii ? ", bulk" : "");
  }
}

TEST(Decoder, Utf8WellFormed) {
  expectDecodings({
      {Encoding::kUtf8, "", ""},
      {Encoding::kUtf8, "Az", "U+0041 U+007A"},
      {Encoding::kUtf8, std::string("\0\x7f", 2), "U+0000 U+007F"},
      {Encoding::kUtf8, "Caf\xc3\xa9", "U+0043 U+0061 U+0066 U+00E9"},
      {Encoding::kUtf8, "\xc2\x80\xdf\xbf", "U+0080 U+07FF"},
      {Encoding::kUtf8, "\xe0\xa0\x80\xe2\x80\xa6\xef\xbf\xbf", "U+0800 U+2026 U+FFFF"},
      {Encoding::kUtf8, "\xed\x9f\xbf\xee\x80\x80", "U+D7FF U+E000"},
      {Encoding::kUtf8, "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", "U+10000 U+1F600 U+10FFFF"},
      // A byte order mark is a character like any other; the caller decides.
      {Encoding::kUtf8, "\xef\xbb\xbfX\xef\xbb\xbf", "U+FEFF U+0058 U+FEFF"},
  });
}

TEST(Decoder, Utf8IllFormedSequencesAreMaximalSubparts) {
  expectDecodings({
      // Overlong forms fail at the lead or at the first byte that shows them.
      {Encoding::kUtf8, "\xc0\xaf", "!C0 !AF"},
      {Encoding::kUtf8, "\xc1\xbf", "!C1 !BF"},
      {Encoding::kUtf8, "\xe0\x80\xaf", "!E0 !80 !AF"},
      {Encoding::kUtf8, "\xe0\x9f\xbf", "!E0 !9F !BF"},
      {Encoding::kUtf8, "\xf0\x8f\xbf\xbf", "!F0 !8F !BF !BF"},
      // Surrogates.
      {Encoding::kUtf8, "\xed\xa0\x80", "!ED !A0 !80"},
      {Encoding::kUtf8, "\xed\xbf\xbf", "!ED !BF !BF"},
      // Above U+10FFFF, and leads that no sequence has.
      {Encoding::kUtf8, "\xf4\x90\x80\x80", "!F4 !90 !80 !80"},
      {Encoding::kUtf8, "\xf5\x80\x80\x80", "!F5 !80 !80 !80"},
      {Encoding::kUtf8, "\xf8\xfe\xff", "!F8 !FE !FF"},
      // Lone continuation bytes.
      {Encoding::kUtf8, "\x80", "!80"},
      {Encoding::kUtf8,
       "A\xbf"
       "B",
       "U+0041 !BF U+0042"},
      {Encoding::kUtf8, "\xc3\xa9\xa9", "U+00E9 !A9"},
      // Cut sequences: before another character, and at the end of the input.
      {Encoding::kUtf8,
       "\xe2\x80"
       "A",
       "!E280 U+0041"},
      {Encoding::kUtf8,
       "\xf0\x9f\x98"
       "A",
       "!F09F98 U+0041"},
      {Encoding::kUtf8, "\xc3\xc3\xa9", "!C3 U+00E9"},
      {Encoding::kUtf8, "\xe2\x80\xf0\x9f\x98\x80", "!E280 U+1F600"},
      {Encoding::kUtf8, "x\xc3", "U+0078 !C3"},
      {Encoding::kUtf8, "\xe2\x80", "!E280"},
      {Encoding::kUtf8, "\xf0\x9f\x98", "!F09F98"},
      // The example of the Unicode standard's U+FFFD practice: a, three
      // pieces, b, one, c, two, d.
      {Encoding::kUtf8,
       "a\xf1\x80\x80\xe1\x80\xc2"
       "b\x80"
       "c\x80\xbf"
       "d",
       "U+0061 !F18080 !E180 !C2 U+0062 !80 U+0063 !80 !BF U+0064"},
      // Windows-1252 read as UTF-8: every byte kept, each in its own piece.
      {Encoding::kUtf8, "Caf\xe9 \x93q\x94", "U+0043 U+0061 U+0066 !E9 U+0020 !93 U+0071 !94"},
  });
}

TEST(Decoder, Windows1252AndLatin1) {
  std::string row;
  for (int b = 0x80; b <= 0x9f; ++b) row += static_cast<char>(b);
  expectDecodings({
      {Encoding::kWindows1252, row,
       "U+20AC !81 U+201A U+0192 U+201E U+2026 U+2020 U+2021 "
       "U+02C6 U+2030 U+0160 U+2039 U+0152 !8D U+017D !8F "
       "!90 U+2018 U+2019 U+201C U+201D U+2022 U+2013 U+2014 "
       "U+02DC U+2122 U+0161 U+203A U+0153 !9D U+017E U+0178"},
      {Encoding::kWindows1252, std::string("\0A\xa0\xe9\xff", 5), "U+0000 U+0041 U+00A0 U+00E9 U+00FF"},
      {Encoding::kLatin1, "\x80\x81\x9d\x9f", "U+0080 U+0081 U+009D U+009F"},
      {Encoding::kLatin1, "A\xc3\xa9\xff", "U+0041 U+00C3 U+00A9 U+00FF"},
  });
}

TEST(Decoder, Utf16) {
  using namespace std::string_literals;
  expectDecodings({
      {Encoding::kUtf16LittleEndian,
       "\xff\xfe"
       "A\0\xe9\0"s,
       "U+FEFF U+0041 U+00E9"},
      {Encoding::kUtf16BigEndian, "\xfe\xff\0A\x20\xac"s, "U+FEFF U+0041 U+20AC"},
      // Surrogate pairs.
      {Encoding::kUtf16LittleEndian, "\x3d\xd8\x00\xde"s, "U+1F600"},
      {Encoding::kUtf16BigEndian, "\xd8\x3d\xde\x00\xdb\xff\xdf\xff"s, "U+1F600 U+10FFFF"},
      // Lone surrogates, an odd last byte.
      {Encoding::kUtf16LittleEndian,
       "\x3d\xd8"
       "A\0"s,
       "!3DD8 U+0041"},
      {Encoding::kUtf16LittleEndian, "\x3d\xd8\x3d\xd8\x00\xde"s, "!3DD8 U+1F600"},
      {Encoding::kUtf16LittleEndian,
       "\x00\xde"
       "A\0"s,
       "!00DE U+0041"},
      {Encoding::kUtf16BigEndian, "\xd8\x3d"s, "!D83D"},
      {Encoding::kUtf16BigEndian, "\xd8\x3d\x00"s, "!D83D !00"},
      {Encoding::kUtf16BigEndian, "\0A\0"s, "U+0041 !00"},
  });
}

TEST(Decoder, ByteOrderMarks) {
  struct BomCase {
    std::string bytes;
    std::optional<Encoding> encoding;
  };
  const BomCase cases[] = {
      {"\xef\xbb\xbfx", Encoding::kUtf8},
      {"\xff\xfe", Encoding::kUtf16LittleEndian},
      {"\xfe\xff\x00", Encoding::kUtf16BigEndian},
      {"\xef\xbb", std::nullopt},
      {"\xfe", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const BomCase& c : cases) {
    const Bytes input = bytesOf(c.bytes);
    EXPECT_EQ(encodingOfByteOrderMark(input.data(), input.size()), c.encoding) << c.bytes;
  }
}

TEST(Decoder, AsciiIsTakenInWholeRunsButNotInsideASequence) {
  const Bytes first = bytesOf("ab\xe2");
  const Bytes second = bytesOf(
      "\x82\xac"
      "cd");
  Decoder decoder(Encoding::kUtf8);
  decoder.feed(first.data(), first.size());
  EXPECT_EQ(decoder.takeAscii().size(), 2u);
  EXPECT_TRUE(decoder.takeAscii().empty());
  DecodedItem item;
  EXPECT_FALSE(decoder.next(item));  // the euro sign is cut by the block's end
  decoder.feed(second.data(), second.size());
  EXPECT_TRUE(decoder.takeAscii().empty());
  ASSERT_TRUE(decoder.next(item));
  EXPECT_EQ(item.codePoint, 0x20ACu);
  EXPECT_EQ(item.offset, 2u);
  EXPECT_EQ(item.length, 3);
  EXPECT_EQ(Bytes(item.bytes, 3), bytesOf("\xe2\x82\xac"));
  std::span<const unsigned char> ascii = decoder.takeAscii();
  EXPECT_EQ(Bytes(ascii.data(), ascii.size()), bytesOf("cd"));
  EXPECT_EQ(decoder.offset(), 7u);

  // A long block of ASCII comes in one piece, up to the first other byte.
  Bytes text(100000, 'x');
  text[99990] = 0xe9;
  Decoder latin(Encoding::kLatin1);
  latin.feed(text.data(), text.size());
  EXPECT_EQ(latin.takeAscii().size(), 99990u);
  ASSERT_TRUE(latin.next(item));
  EXPECT_EQ(item.codePoint, 0xE9u);
  EXPECT_EQ(latin.takeAscii().size(), 9u);

  // UTF-16 has no byte that stands for itself.
  const Bytes utf16 = bytesOf(std::string("A\0", 2));
  Decoder wide(Encoding::kUtf16LittleEndian);
  wide.feed(utf16.data(), utf16.size());
  EXPECT_TRUE(wide.takeAscii().empty());
}

TEST(Decoder, ResetStartsTheInputAgain) {
  const Bytes input = bytesOf("\xc3\xa9\xe2\x80");
  Decoder decoder(Encoding::kUtf8);
  DecodedItem item;
  decoder.feed(input.data(), input.size());
  ASSERT_TRUE(decoder.next(item));
  EXPECT_FALSE(decoder.next(item));  // "\xe2\x80" is still open
  decoder.reset();
  decoder.feed(input.data(), 3);
  ASSERT_TRUE(decoder.next(item));
  EXPECT_EQ(item.offset, 0u);
  EXPECT_EQ(item.codePoint, 0xE9u);
  decoder.finish();
  ASSERT_TRUE(decoder.next(item));
  EXPECT_TRUE(item.illFormed);
  EXPECT_EQ(item.offset, 2u);
  EXPECT_EQ(item.length, 1);  // the second part was never handed
}

void appendUtf8(char32_t c, Bytes& out) {
  if (c < 0x80) {
    out += static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    out += static_cast<unsigned char>(0xC0 | c >> 6);
    out += static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<unsigned char>(0xE0 | c >> 12);
    out += static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<unsigned char>(0xF0 | c >> 18);
    out += static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
}

void appendUtf16BigEndian(char32_t c, Bytes& out) {
  auto unit = [&](char32_t u) {
    out += static_cast<unsigned char>(u >> 8);
    out += static_cast<unsigned char>(u & 0xFF);
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Random text of every length of sequence comes back as it was written, in
// blocks of any size; random bytes decode the same whole and byte by byte.
TEST(Decoder, RandomInputRoundTripsAndIgnoresBlockBoundaries) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> kind(0, 4);
  for (int round = 0; round < 200; ++round) {
    std::vector<char32_t> text;
    Bytes utf8, utf16;
    for (int i = 0; i < 60; ++i) {
      static const char32_t kLimits[][2] = {
          {0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
      const int k = kind(random);
      std::uniform_int_distribution<std::uint32_t> value(kLimits[k][0], kLimits[k][1]);
      const char32_t c = value(random);
      text.push_back(c);
      appendUtf8(c, utf8);
      appendUtf16BigEndian(c, utf16);
    }
    const std::size_t blockSize = 1 + static_cast<std::size_t>(round % 13);
    for (const auto& [input, encoding] :
         {std::pair{utf8, Encoding::kUtf8}, std::pair{utf16, Encoding::kUtf16BigEndian}}) {
      const Decoding decoding = decode(input, encoding, blockSize);
      ASSERT_EQ(decoding.items.size(), text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_FALSE(decoding.items[i].illFormed);
        EXPECT_EQ(decoding.items[i].codePoint, text[i]);
      }
    }

    Bytes noise;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 80; ++i)
      noise += static_cast<unsigned char>(round % 2 ? 0x80 | byte(random) : byte(random));
    for (Encoding encoding : {Encoding::kUtf8, Encoding::kUtf16LittleEndian, Encoding::kWindows1252})
      EXPECT_EQ(decode(noise, encoding, 1).described, decode(noise, encoding, noise.size(), false).described);
  }
}

}  // namespace
}  // namespace icaddlint
