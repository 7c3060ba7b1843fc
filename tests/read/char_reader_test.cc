/*
 * Feeds bytes from memory through CharReader and compares what comes out, with no translation, the
 * Macintosh table or the PC one. deliver() configures the reader, attaches the source and reads to
 * the end, so a case is just bytes in and bytes out. The last test leaves the reader unconfigured,
 * gives it a long input and then rewinds it.
 */
#include <gtest/gtest.h>

#include "read/char_reader.h"

namespace icaddlint {
namespace {

enum class Translation { kNone, kMac, kPc, kBoth };

// Everything the reader delivers for bytes, -1 excluded.
std::string deliver(const std::string& bytes, Translation translation) {
  MemoryInputSource source(bytes);
  CharReader reader;
  // Both tables asked for is /m: the command line settles that before a reader sees it.
  reader.configure(translation == Translation::kMac || translation == Translation::kBoth
                       ? SourceEncoding::kMac
                   : translation == Translation::kPc ? SourceEncoding::kCp437
                                                     : SourceEncoding::kNone);
  reader.attach(&source);
  std::string delivered;
  // c stays an int until it is known not to be the end: narrowed to char first, the \xff of the
  // first case could pass for kEnd, which is -1.
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
    delivered += static_cast<char>(c);
  EXPECT_EQ(reader.readCharacter(), CharReader::kEnd);  // stays at the end
  return delivered;
}

TEST(CharReader, TranslatesHighBitAndControlCharacters) {
  struct Case {
    Translation translation;
    std::string bytes;
    std::string delivered;
  };
  // Literals are split before an A because it would otherwise be read as one more digit of the hex
  // escape. Those with a \0 are given their length, as the string would end there without it.
  const Case cases[] = {
      {Translation::kNone, std::string("\0\r\x1a\x80\xff", 5), std::string("\0\r\x1a\x80\xff", 5)},
      {Translation::kPc,
       "\x82"
       "A",
       "&eacute;A"},
      {Translation::kPc, "a\rb", "a\rb"},
      {Translation::kMac, "a\r\nb", "a\n\nb"},
      {Translation::kMac,
       "\x01\x0b\x1b\xff"
       "A",
       "A"},
      {Translation::kPc,
       "\x01\x0b\x1b\xff"
       "A",
       "A"},
      {Translation::kPc, "\t\x0c\x7f", "\t\x0c\x7f"},
      {Translation::kMac, "\xa3", "&pound;   "},
      {Translation::kMac, "\xca", " "},
      {Translation::kMac, "\xc5", "<<"},
      {Translation::kMac, "x\xb0", "xinfinity"},  // the input ends inside the replacement
      {Translation::kMac, std::string("\0\x02\xff", 3), ""},
      {Translation::kPc, "\xab\xe1", "1/2&bgr;"},
      // Macintosh wins when both are asked for.
      {Translation::kBoth, "\x83\r", "&Eacute;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(deliver(c.bytes, c.translation), c.delivered) << c.bytes;
}

TEST(CharReader, ReadsBeyondOneBufferAndRewinds) {
  std::string bytes;
  // The letters repeat after 26 bytes, so a block lost or read twice shows as a different string.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  MemoryInputSource source(bytes);
  CharReader reader;
  reader.attach(&source);
  std::string first;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
    first += static_cast<char>(c);
  EXPECT_EQ(first, bytes);
  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(reader.readCharacter(), 'a');
}

}  // namespace
}  // namespace icaddlint
