#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "read/char_reader.h"

namespace icaddlint {
namespace {

// What the reader reported, one word an event: "nientity:20AC@3".
class RecordedEvents : public SourceEventSink {
 public:
  void take(const SourceEvent& event) override {
    static const char* const kNames[] = {"bom",        "utf8",      "undefined", "utf16",
                                         "bom-inside", "no-entity", "reference"};
    char word[48];
    std::snprintf(word, sizeof word, "%s:%X@%lld", kNames[static_cast<int>(event.kind)],
                  static_cast<unsigned>(event.code), static_cast<long long>(event.position));
    if (!words.empty()) words += ' ';
    words += word;
  }
  std::string words;
};

struct Reading {
  std::string stream;
  std::string events;
};

// How a reading takes what the reader has read ahead: not at all, the
// window whole, or as the first pass does, the wider window up to its first
// control character, "&" or byte above "z".
enum class Bulk { kNone, kWindow, kPlain };

// Everything the reader delivers for bytes, counted as a pass counts it.
Reading read(const std::string& bytes, SourceEncoding encoding, Bulk bulk) {
  MemoryInputSource source(bytes);
  CharReader reader;
  RecordedEvents events;
  ScanState scan;
  reader.configure(encoding);
  reader.attach(&source);
  reader.reportTo(&events, &scan);
  Reading reading;
  auto take = [&](int c) {
    reading.stream += static_cast<char>(c);
    ++scan.position;
    if (c == '\n') ++scan.line;
  };
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter()) {
    take(c);
    if (bulk == Bulk::kNone) continue;
    const unsigned char* p = reader.buffered();
    const unsigned char* end = bulk == Bulk::kWindow ? reader.bufferEnd() : reader.plainBufferEnd();
    for (; p != end && (bulk == Bulk::kWindow || (*p >= ' ' && *p <= 'z' && *p != '&')); ++p) take(*p);
    reader.consume(p);
  }
  EXPECT_EQ(reader.readCharacter(), CharReader::kEnd);  // stays at the end
  reading.events = events.words;
  return reading;
}

struct Case {
  SourceEncoding encoding;
  std::string bytes;
  std::string stream;
  std::string events;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sourceEncodingName(c.encoding)) + " " + ::testing::PrintToString(c.bytes));
    for (Bulk bulk : {Bulk::kNone, Bulk::kWindow, Bulk::kPlain}) {
      Reading reading = read(c.bytes, c.encoding, bulk);
      EXPECT_EQ(reading.stream, c.stream) << "bulk " << static_cast<int>(bulk);
      EXPECT_EQ(reading.events, c.events) << "bulk " << static_cast<int>(bulk);
    }
  }
}

std::string repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

constexpr SourceEncoding kUtf8 = SourceEncoding::kUtf8;
constexpr SourceEncoding k1252 = SourceEncoding::kWindows1252;
constexpr SourceEncoding kLatin1 = SourceEncoding::kLatin1;
constexpr SourceEncoding kUtf16 = SourceEncoding::kUtf16;

TEST(DecodedReader, CharactersBecomeEntitiesOrNumericReferences) {
  expectCases({
      {kUtf8,
       "Zur\xC3\xBC"
       "ck",
       "Zur&uuml;ck", ""},
      {kUtf8,
       "\xC3\x9C"
       "bersicht \xC2\xA0x",
       "&Uuml;bersicht &nbsp;x", ""},
      {kUtf8,
       "\xE2\x80\x9C"
       "a\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\xA6",
       "&ldquo;a&rdquo; &ndash; &hellip;", ""},
      {kUtf8, "\xC3\x9F\xE2\x80\x99", "&szlig;&rsquo;", ""},
      {kUtf8, "1 \xE2\x82\xAC\n\xE2\x80\xB9", "1 &#x20AC;\n&#x2039;", "no-entity:20AC@3 no-entity:2039@12"},
      {kUtf8, "\xF0\x9F\x98\x80", "&#x1F600;", "no-entity:1F600@1"},
      // ASCII, controls and line ends as under /h.
      {kUtf8, std::string("a\x01\x0b\x1b\0b\t\x0c\x7f\r\n", 11), "ab\t\x0c\x7f\r\n", ""},
      {k1252, "Caf\xE9 \x93Quotes\x94 \x96 dash \x85",
       "Caf&eacute; &ldquo;Quotes&rdquo; &ndash; dash &hellip;", ""},
      {k1252,
       "\x80"
       "5 \x8A\x9F",
       "&#x20AC;5 &Scaron;&Yuml;", "no-entity:20AC@1"},
      {k1252, std::string("a\0b", 3), "ab", ""},
      {kLatin1, "\xE9\xFF\x80", "&eacute;&yuml;&#x0080;", "no-entity:80@15"},
      {kUtf16,
       std::string("\xFF\xFE"
                   "a\0\xE9\0\n\0",
                   8),
       "a&eacute;\n", "bom:FEFF@1"},
      {kUtf16, std::string("\xFE\xFF\0a\x20\xAC", 6), "a&#x20AC;", "bom:FEFF@1 no-entity:20AC@2"},
  });
}

// Each maximal ill-formed sequence is reported, and its bytes stand in the
// stream as they are; so do the bytes Windows-1252 leaves undefined.
TEST(DecodedReader, IllFormedBytesAreKeptAndReported) {
  expectCases({
      {kUtf8,
       "a\xC0\xAF"
       "b",
       "a\xC0\xAF"
       "b",
       "utf8:1C00000@2 utf8:1AF0000@3"},                                                        // overlong
      {kUtf8, "\xED\xA0\x80", "\xED\xA0\x80", "utf8:1ED0000@1 utf8:1A00000@2 utf8:1800000@3"},  // surrogate
      {kUtf8, "ab\xE2\x82", "ab\xE2\x82", "utf8:2E28200@3"},  // cut at the end
      {kUtf8, "\x80x", "\x80x", "utf8:1800000@1"},            // lone continuation
      {kUtf8, "\xF4\x90\x80\x80", "\xF4\x90\x80\x80",
       "utf8:1F40000@1 utf8:1900000@2 utf8:1800000@3 utf8:1800000@4"},  // above U+10FFFF
      {kUtf8, "\xC3(\xC3\xA9", "\xC3(&eacute;", "utf8:1C30000@1"},
      {k1252, "\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D",
       "undefined:81@1 undefined:8D@2 undefined:8F@3 undefined:90@4 undefined:9D@5"},
      // UTF-16: a surrogate without its partner is written as a reference to
      // it; an odd last byte stays as it stands.
      {kUtf16,
       std::string("\xFF\xFE\x00\xD8"
                   "a\0b",
                   7),
       "&#xD800;ab", "bom:FEFF@1 utf16:200D800@1 utf16:1620000@10"},
  });
}

TEST(DecodedReader, ByteOrderMarksAreDropped) {
  expectCases({
      {kUtf8,
       "\xEF\xBB\xBF"
       "ab",
       "ab", "bom:FEFF@1"},
      {kUtf8,
       "a\n\xEF\xBB\xBF"
       "b",
       "a\nb", "bom-inside:FEFF@3"},
      {kUtf16,
       std::string("\xFF\xFE"
                   "a\0\xFF\xFE",
                   6),
       "a", "bom:FEFF@1 bom-inside:FEFF@2"},
  });
}

// Numeric character references written in the source are reported where
// their "&" stands; those the reader writes itself are not.
TEST(DecodedReader, NumericReferencesInTheSourceAreReported) {
  expectCases({
      {kUtf8, "x&#x20AC;y &#233; &#X41;", "x&#x20AC;y &#233; &#X41;",
       "reference:20AC@2 reference:E9@12 reference:41@19"},
      {kUtf8, "&#; &#x; &# 65; &amp; &#65 &&#66;", "&#; &#x; &# 65; &amp; &#65 &&#66;", "reference:42@29"},
      {kUtf8, "&#99999999;\xE2\x82\xAC", "&#99999999;&#x20AC;", "reference:110000@1 no-entity:20AC@12"},
      {k1252, "&#x80;", "&#x80;", "reference:80@1"},
  });
}

// A Latin letter and combining marks that compose into a letter with an
// entity become that entity; other sequences are left as they are.
TEST(DecodedReader, CombiningSequencesComposeIntoLatinLetters) {
  expectCases({
      {kUtf8, "cafe\xCC\x81!", "caf&eacute;!", ""},
      {kUtf8,
       "O\xCC\x88"
       "l",
       "&Ouml;l", ""},
      {kUtf8, "\xC3\xA9\xCC\x81", "&eacute;&#x0301;", "no-entity:301@9"},
      {kUtf8, "s\xCC\xA6", "s&#x0326;", "no-entity:326@2"},
      {kUtf8, "1\xCC\x81", "1&#x0301;", "no-entity:301@2"},
      {kUtf16,
       std::string("\xFF\xFE"
                   "e\0\x01\x03"
                   "x\0",
                   8),
       "&eacute;x", "bom:FEFF@1"},
      // Among many characters of two bytes.
      {kUtf8,
       repeat("\xC3\xB6", 40) + "e\xCC\x81" + repeat("\xC3\xB6", 40) + "\xC3\xA9\xCC\x81" +
           repeat("\xC3\xB6", 40) + "a\xCC\x88",
       repeat("&ouml;", 40) + "&eacute;" + repeat("&ouml;", 40) + "&eacute;&#x0301;" + repeat("&ouml;", 40) +
           "&auml;",
       "no-entity:301@497"},
      // The mark comes just where a long run of plain letters is cut off.
      {kUtf8, "\xC3\xA9" + std::string(255, 'x') + "e\xCC\x81",
       "&eacute;" + std::string(255, 'x') + "&eacute;", ""},
      {kUtf8, "\xC3\xA9" + std::string(300, 'x') + "e\xCC\x81",
       "&eacute;" + std::string(300, 'x') + "&eacute;", ""},
  });
}

// Long runs of ASCII with what the reader takes one at a time among them:
// control characters, numeric references, an "&" at a run's end.
TEST(DecodedReader, LongRunsOfAsciiWithCharactersTheReaderTakes) {
  const std::string a(300, 'a');
  expectCases({
      {kUtf8, a + "\x01&#65;&b\r\n" + a + "\xC3\xA9" + a + "&", a + "&#65;&b\r\n" + a + "&eacute;" + a + "&",
       "reference:41@301"},
      {kUtf8, a + "e\xCC\x81" + a + "\x1b\x1b&#x42;", a + "&eacute;" + a + "&#x42;", "reference:42@609"},
      {k1252, a + "\x81" + a + "&\x93", a + "\x81" + a + "&&ldquo;", "undefined:81@301"},
  });
}

// The block the reader reads ends inside a sequence, or between a letter
// and its mark: the stream is the same as if it did not.
TEST(DecodedReader, SequencesAcrossTheBlockBoundary) {
  const std::size_t block = 1 << 16;
  for (std::size_t before : {block - 1, block - 2, block - 3}) {
    SCOPED_TRACE(before);
    std::string filler(before, 'a');
    expectCases({
        {kUtf8,
         filler + "\xE2\x82\xAC"
                  "b",
         filler + "&#x20AC;b", "no-entity:20AC@" + std::to_string(before + 1)},
        {kUtf8,
         filler + "e\xCC\x81"
                  "b",
         filler + "&eacute;b", ""},
        {kUtf8, filler + "&#65;", filler + "&#65;", "reference:41@" + std::to_string(before + 1)},
    });
  }
}

// Each character of the stream knows the source character it came from:
// all of a replacement, the letter of a composed one, each byte of an
// ill-formed sequence on its own; a dropped mark is counted by the
// character after it.
TEST(DecodedReader, EachCharacterKnowsItsSourceCharacter) {
  MemoryInputSource source(
      "a\xC3\xA9"
      "e\xCC\x81\xEF\xBB\xBF\xE2\x82(b");
  CharReader reader;
  reader.configure(kUtf8);
  reader.attach(&source);
  std::string stream;
  std::string places;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter()) {
    stream += static_cast<char>(c);
    CharReader::SourceCharacter from = reader.lastSource();
    places += std::to_string(from.offset) + ":" + std::to_string(from.index) + ":" +
              std::to_string(static_cast<unsigned>(from.codePoint)) + ":" +
              std::to_string(reader.marksDropped()) + " ";
  }
  EXPECT_EQ(stream, "a&eacute;&eacute;\xE2\x82(b");
  std::string expected = "0:0:97:0 ";
  for (int i = 0; i < 8; ++i) expected += "1:1:233:0 ";
  for (int i = 0; i < 8; ++i) expected += "3:2:101:0 ";
  expected += "9:5:226:1 10:5:130:1 11:6:40:1 12:7:98:1 ";
  EXPECT_EQ(places, expected);
  EXPECT_EQ(reader.lastDroppedMark().offset, 6);
  EXPECT_EQ(reader.lastDroppedMark().index, 4);
  EXPECT_EQ(reader.sourceBytesTaken(), 13);
}

// A source that hands out a few bytes at a time.
class TrickleSource : public InputSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    std::size_t size = std::min({capacity, bytes_.size() - offset_, 1 + offset_ % 7});
    bytes_.copy(reinterpret_cast<char*>(buffer), size, offset_);
    offset_ += size;
    return size;
  }
  bool rewind() override {
    offset_ = 0;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

// Everything about each character: the stream, the events, and where each
// came from; with everyDetail also its code point and the source bytes
// taken after it.
std::string trace(InputSource& source, SourceEncoding encoding, bool everyDetail = false) {
  CharReader reader;
  RecordedEvents events;
  ScanState scan;
  reader.configure(encoding);
  reader.attach(&source);
  reader.reportTo(&events, &scan);
  std::string text;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter()) {
    ++scan.position;
    CharReader::SourceCharacter from = reader.lastSource();
    text += std::to_string(c) + "@" + std::to_string(from.offset) + ":" + std::to_string(from.index);
    if (everyDetail)
      text.append(":")
          .append(std::to_string(static_cast<unsigned>(from.codePoint)))
          .append("/")
          .append(std::to_string(reader.sourceBytesTaken()));
    text += " ";
  }
  return text + events.words + " " + std::to_string(reader.sourceBytesTaken());
}

// Long runs of characters that are not ASCII, of characters with no entity
// and of plain ones, whatever pieces the source arrives in: the stream, the
// events and each character's source are as if it came whole.
TEST(DecodedReader, PiecesOfTheSourceAndLongRunsReadTheSame) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "\xC3\xB6";
  bytes += "&#65;";
  for (int i = 0; i < 3000; ++i) bytes += i % 3 == 0 ? "\xE2\x82\xAC" : "e\xCC\x81";
  bytes += std::string(70000, 'x') +
           "&#x42;\xEF\xBB\xBF"
           "a\xCC\x88\xC3";
  for (SourceEncoding encoding : {kUtf8, k1252}) {
    SCOPED_TRACE(sourceEncodingName(encoding));
    MemoryInputSource whole(bytes);
    TrickleSource pieces(bytes);
    std::string expected = trace(whole, encoding);
    EXPECT_EQ(trace(pieces, encoding), expected);
    EXPECT_NE(expected.find(encoding == kUtf8 ? "reference:41@30001 " : "reference:41@70001 "),
              std::string::npos);
  }
  std::string stream = read(bytes, kUtf8, Bulk::kWindow).stream;
  EXPECT_EQ(stream.substr(0, 12), "&ouml;&ouml;");
  EXPECT_EQ(stream.substr(stream.size() - 14), "x&#x42;&auml;\xC3");
}

// Text in which a few characters of two bytes repeat, as the quick
// translation writes a block of them at once: packed, apart, a block's
// last byte, among line ends, "&", other characters (one with no entity,
// longer ones, a combining mark, ill-formed bytes), each at every offset of
// a block. Read whole (the quick translation) and a few bytes at a time
// (one character at a time), every character has the same source.
TEST(DecodedReader, RepeatedCharactersWrittenABlockAtATimeKnowTheirSources) {
  const std::vector<std::string> pieces = {"\xC3\xB6",
                                           "\xC3\xB6",
                                           "\xC3\xB6\xC3\xB6",
                                           "\xD4\xB1\xD4\xB1",
                                           "\xC3\xA9",
                                           "abc ",
                                           "de",
                                           "f",
                                           "\n",
                                           "\r\n",
                                           "\t",
                                           "&x;",
                                           "&#66;",
                                           "\xE2\x80\x94",
                                           "a\xCC\x88",
                                           "\xC3",
                                           "\xB6",
                                           "\x01",
                                           "<p>"};
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::size_t length = 64 + random() % 2000;
    int plainWeight = static_cast<int>(random() % 4);
    while (bytes.size() < length) {
      std::size_t at = random() % pieces.size();
      if (at >= 8 && static_cast<int>(random() % 4) < plainWeight) continue;  // some texts have few stops
      bytes += pieces[at];
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    MemoryInputSource whole(bytes);
    TrickleSource pieces_(bytes);
    ASSERT_EQ(trace(whole, kUtf8, true), trace(pieces_, kUtf8, true));
  }
}

TEST(DecodedReader, RewindReadsTheSameAndReportsNothingMore) {
  MemoryInputSource source("\xEF\xBB\xBFx\xE2\x82\xAC");
  CharReader reader;
  RecordedEvents events;
  ScanState scan;
  reader.configure(kUtf8);
  reader.attach(&source);
  reader.reportTo(&events, &scan);
  std::string first;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
    first += static_cast<char>(c);
  ASSERT_TRUE(reader.rewind());
  std::string second;
  for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
    second += static_cast<char>(c);
  EXPECT_EQ(first, "x&#x20AC;");
  EXPECT_EQ(second, first);
  EXPECT_EQ(events.words, "bom:FEFF@1 no-entity:20AC@1");
}

// What a reading shows about UTF-8, for the notes the tool gives: watched
// in a source read as bytes or through a classic table, counted in one
// decoded as UTF-8.
TEST(DecodedReader, FactsAboutUtf8) {
  struct FactCase {
    SourceEncoding encoding;
    std::string bytes;
    int64_t sequences;
    int64_t illFormed;
  };
  const FactCase cases[] = {
      {SourceEncoding::kNone, "plain", 0, 0},
      {SourceEncoding::kNone,
       "Zur\xC3\xBC"
       "ck \xE2\x82\xAC",
       2, 0},
      {SourceEncoding::kCp437,
       "Zur\xC3\xBC"
       "ck",
       1, 0},
      {SourceEncoding::kNone, "Caf\xE9 \x93x\x94", 0, 3},
      {SourceEncoding::kNone,
       "\xC3"
       "a\xA9",
       0, 2},                                      // broken by an ASCII byte
      {SourceEncoding::kMac, "ab\xE2\x82", 0, 1},  // cut at the end
      {kUtf8, "Caf\xE9 \xC3\xA9", 1, 1},
      {k1252, "Caf\xE9", 0, 0},
  };
  for (const FactCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    MemoryInputSource source(c.bytes);
    CharReader reader;
    reader.configure(c.encoding);
    reader.attach(&source);
    while (reader.readCharacter() != CharReader::kEnd) {
    }
    reader.rewind();  // a second reading adds nothing
    while (reader.readCharacter() != CharReader::kEnd) {
    }
    SourceFacts facts = reader.facts();
    EXPECT_EQ(facts.utf8Sequences, c.sequences);
    EXPECT_EQ(facts.illFormedUtf8, c.illFormed);
  }
}

}  // namespace
}  // namespace icaddlint
