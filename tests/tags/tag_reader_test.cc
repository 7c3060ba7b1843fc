/*
 * Checks how a tag's text becomes a code: characters are collected up to '>', the text is looked
 * up in the tag table, and a text the table lacks gets a code from 100 up out of a registry. The
 * tests of collection go through a helper whose reader state and open-tag stack outlive each call,
 * so later expectations in a test depend on the texts before them. The closing tests leave
 * collection out: they check a property of the table's characters, then compare two table searches
 * on random texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rules/open_tag_state.h"
#include "tags/tag_reader.h"

namespace icaddlint {
namespace {

// Collects text as a pass would, from its '<', and recognises it once the
// reader gives back '>'.
struct Collector {
  TagReader tags;
  OpenTagState openTags;

  TagCode collect(const std::string& text, bool keepCopy = false) {
    // The '<' is handed over separately below, so the source starts at the second character; text
    // must not be empty, or substr throws.
    MemoryInputSource source(text.substr(1));
    CharReader reader;
    reader.attach(&source);
    tags.startTagText();
    int c = tags.addTagCharacter('<', reader, keepCopy);
    while (c != '>') {
      c = reader.readCharacter();
      // The restart has to come before the '<' is added, so that this '<' becomes the first
      // character of the new text.
      if (c == '<') tags.startTagText();
      if (c == CharReader::kEnd) return kNoTag;
      // The call may read on by itself through attributes, so the loop goes by the character given
      // back, not by the one passed in.
      c = tags.addTagCharacter(c, reader, keepCopy);
    }
    return tags.lookUpTagCode(openTags.topOpenTag());
  }
};

TEST(TagReader, RecognisesTableTagsWhateverTheirCase) {
  // An end tag's code here is its start tag's plus 48: para is 0 and 48, and b, used further down,
  // is 2 and 50.
  const std::pair<const char*, TagCode> cases[] = {
      {"<para>", 0},         {"<PARA>", 0},     {"<Para>", 0},  {"</PARA>", 48}, {"</Para>", 48},
      {"<xref>", 33},        {"</anchor>", 79}, {"<toc6>", 20}, {"<h1>", 8},     {"</h6>", 61},
      {"<para class=x>", 0}, {"</ para>", 48},  // "</" and a blank collect as "</>"
      {"<pa<para>", 0},                         // the second '<' restarts the collection
  };
  for (const auto& [text, code] : cases) {
    Collector collector;
    EXPECT_EQ(collector.collect(text), code) << text;
  }
}

TEST(TagReader, ControlCharacters32BelowTableCharactersMatch) {
  Collector collector;
  // 28 is '<' - 32 and 17 is '1' - 32.
  EXPECT_EQ(collector.tags.recognizeText("\x1ch\x11>", collector.openTags.topOpenTag()), 8);
}

TEST(TagReader, TextCutByNulMatchesFirstTableNameBeginningWithIt) {
  Collector collector;
  // The explicit length carries the NUL into the string; a plain literal would stop at "<pa".
  EXPECT_EQ(collector.collect(std::string("<pa\0x>", 6)), 0);
}

TEST(TagReader, BareEndTagClosesTheInnermostOpenTag) {
  Collector collector;
  EXPECT_EQ(collector.collect("</>"), 48);
  EXPECT_EQ(collector.tags.implicitEndTag(), 0);
  collector.openTags.pushOpenTag(7);
  collector.openTags.pushOpenTag(5);
  // The innermost open tag is now 5, so the code is 48 + 5; with nothing pushed, the result above
  // was that for tag 0.
  EXPECT_EQ(collector.collect("</>"), 53);
  EXPECT_EQ(collector.tags.implicitEndTag(), 5);
  EXPECT_EQ(collector.collect("</b>"), 50);
  // A named end tag clears what the bare one before it had left.
  EXPECT_EQ(collector.tags.implicitEndTag(), kNoTag);
}

TEST(TagReader, UnknownTextsGetOneCodeEachInFirstMetOrder) {
  Collector collector;
  EXPECT_EQ(collector.collect("<foo>"), 100);
  EXPECT_EQ(collector.collect("<bar>"), 101);
  EXPECT_EQ(collector.collect("<foo>"), 100);
  EXPECT_EQ(collector.collect("<Foo>"), 102);  // case matters here
  // The blank directly after '<' already starts the attributes, so only "<>" is registered, as
  // entry 103 - 100 = 3.
  EXPECT_EQ(collector.collect("< para>"), 103);
  EXPECT_EQ(collector.collect("<\xe9t\xe9>"), 104);
  EXPECT_EQ(collector.collect("<\xe9t\xe9>"), 104);
  const UnknownTagRegistry& registry = collector.tags.registry();
  ASSERT_EQ(registry.size(), 5u);
  EXPECT_EQ(registry.text(3), "<>");
  EXPECT_EQ(collector.tags.tagLength(), 0);
}

TEST(TagReader, RegistryHasNoFixedLimit) {
  Collector collector;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(collector.collect("<u" + std::to_string(i) + ">"), 100 + i);
  EXPECT_EQ(collector.collect("<u999>"), 1099);
  EXPECT_EQ(collector.collect("<u0>"), 100);
}

TEST(TagReader, TextCutByNulFindsTheFirstEntryBeginningWithIt) {
  Collector collector;
  EXPECT_EQ(collector.collect("<abc>"), 100);
  EXPECT_EQ(collector.collect(std::string("<ab\0>", 5)), 100);
  EXPECT_EQ(collector.collect(std::string("<q\0>", 4)), 101);
  EXPECT_EQ(collector.collect("<qy>"), 102);
  // Both "<q" (101) and "<qy>" (102) begin with this text now, and the earlier one wins.
  EXPECT_EQ(collector.collect(std::string("<q\0>", 4)), 101);
}

TEST(TagReader, AttributeSkipKeepsSeventyCharactersInTheCopy) {
  Collector collector;
  EXPECT_EQ(collector.collect("<para class=x>", true), 0);
  EXPECT_EQ(collector.tags.tagTextCopy(), "<para class=x>");
  // Offset 5 is the blank after "<para"; stripping keeps the five characters before it and closes
  // them with '>'.
  EXPECT_EQ(collector.tags.attributeStart(), 5);
  collector.tags.stripAttributes();
  EXPECT_EQ(collector.tags.tagTextCopy(), "<para>");

  std::string seventy(70, 'a');
  EXPECT_EQ(collector.collect("<b " + seventy + ">", true), 2);
  EXPECT_EQ(collector.tags.tagTextCopy(), "<b " + seventy + ">");

  // The 71st attribute character is lost and ends the skip.
  MemoryInputSource source("b " + seventy + "XYZ>");
  // Driven by hand because collect drops its reader on return, and the last check needs to see
  // where reading stopped.
  CharReader reader;
  reader.attach(&source);
  collector.tags.startTagText();
  collector.tags.addTagCharacter('<', reader, true);
  collector.tags.addTagCharacter(reader.readCharacter(), reader, true);
  EXPECT_EQ(collector.tags.addTagCharacter(reader.readCharacter(), reader, true), '>');
  EXPECT_EQ(collector.tags.tagTextCopy(), "<b " + seventy + ">");
  EXPECT_EQ(reader.readCharacter(), 'Y');
}

// The copy goes out as a C string would: up to its first NUL, stripped or not.
TEST(TagReader, NulEndsTheCopy) {
  struct Case {
    std::string text;
    std::string copy;
    std::string stripped;
  };
  // The lengths include the literal's own closing NUL, which collect does not reach because it
  // stops at '>'.
  for (const Case& c : {Case{std::string("<pa\0ra>", 8), "<pa", "<pa"},
                        Case{std::string("<para a\0b>", 11), "<para a", "<para>"},
                        Case{std::string("<\0 x>", 6), "<", "<"}}) {
    Collector collector;
    collector.collect(c.text, true);
    EXPECT_EQ(collector.tags.tagTextCopy(), c.copy);
    collector.tags.settleAttributeStart();
    collector.tags.stripAttributes();
    EXPECT_EQ(collector.tags.tagTextCopy(), c.stripped);
  }
}

TEST(TagReader, TagWithoutAttributesIsNotCutByStripping) {
  Collector collector;
  EXPECT_EQ(collector.collect("<PARA>", true), 0);
  collector.tags.settleAttributeStart();
  collector.tags.stripAttributes();
  EXPECT_EQ(collector.tags.tagTextCopy(), "<PARA>");
}

}  // namespace
}  // namespace icaddlint

namespace icaddlint {
namespace {

// The lookup folds a character by setting its value-32 bit, which holds
// only while every table character has that bit.
TEST(TagReader, TableCharactersHaveTheValue32Bit) {
  // With the bit set in each table character, folding leaves '<' (60) as it is and turns 28 into
  // 60; a table character without it, such as '@' (64), could never equal a folded one.
  for (TagCode code = 0; code < kTagCount; ++code)
    for (const char* c = TagTable[code].name; *c != '\0'; ++c) EXPECT_NE(*c & 0x20, 0) << TagTable[code].name;
}

// The lookup by whole text must give what trying the entries one by one
// gives, for texts made of table characters, their forms 32 below, and
// characters that match nothing, and now and then any byte at all.
TEST(TagReader, LookupAgreesWithTheEntryByEntryScan) {
  const std::string alphabet = std::string("<>/parlistemhdocnbfxgyuwkq123456789ABCDEFGHIKLMNOPRSTUXY ") +
                               "\x1c"
                               "\x1e"
                               "\x11"
                               "\x12"
                               "\xe9";
  // The fixed seed repeats the same texts on each run, so a reported round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200000; ++round) {
    // At most ten places are filled at first, so the zeros behind them end the text.
    int text[12] = {};
    std::size_t length = 1 + random() % 10;
    for (std::size_t i = 0; i < length; ++i)
      text[i] = static_cast<unsigned char>(alphabet[random() % alphabet.size()]);
    // Drawn from 1 to 255, never 0, so this does not shorten the text.
    if (random() % 5 == 0) text[random() % length] = static_cast<int>(1 + random() % 255);
    if (random() % 4 != 0) text[0] = '<';
    if (random() % 3 == 0) text[length - 1] = '>';
    // With two characters or fewer, the '/' would overwrite the last one or lengthen the text.
    if (random() % 3 == 0 && length > 2) text[1] = '/';
    if (random() % 4 == 0) {
      // Often a real name, so that matches happen.
      std::string name = TagTable[random() % kTagCount].name;
      // Eleven characters at most leave the twelfth place for the ending 0; a longer name is cut
      // to its beginning.
      for (std::size_t i = 0; i < name.size() && i < 11; ++i) text[i] = static_cast<unsigned char>(name[i]);
      text[std::min<std::size_t>(name.size(), 11)] = 0;
      // Turns 'r' (114) into 'R' (82), for example; the c >= 32 test spares the ending 0 and keeps
      // values from going negative.
      if (int& c = text[2 + random() % 3]; random() % 2 == 0 && c >= 32) c -= 32;
    }
    // Both flags start equal, so a search that sets its flag when the other does not is caught as
    // well.
    int scanFlag = 0;
    int lookupFlag = 0;
    TagCode scanned = TagReader::scanTagTable(text, scanFlag);
    TagCode looked = TagReader::findTableEntry(text, lookupFlag);
    ASSERT_EQ(looked, scanned) << round;
    ASSERT_EQ(lookupFlag, scanFlag) << round;
  }
}

}  // namespace
}  // namespace icaddlint
