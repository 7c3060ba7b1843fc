/*
 * Checks the fixed character data behind the encoding code: which entity, numeric reference,
 * label, Unicode name or precomposed letter a code point gets. Each test first runs chosen code
 * points through a lookup function and compares the result with literal text. Three of them also
 * walk a whole table to check the order and uniqueness of its entries, which single lookups would
 * not reveal. An empty string, or an empty optional for compositions, is the normal answer for a
 * character with no entry, so the tests expect it rather than an error. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "encoding/characters.h"
#include "encoding/tables.h"

namespace icaddlint {
namespace {

TEST(EntityTable, KnownCharactersHaveTheirStandardEntity) {
  struct Case {
    char32_t codePoint;
    std::string_view entity;
  };
  const Case cases[] = {
      {0x00E9, "&eacute;"},
      {0x00C9, "&Eacute;"},
      {0x00DF, "&szlig;"},
      {0x00A0, "&nbsp;"},
      {0x00FC, "&uuml;"},
      {0x2019, "&rsquo;"},
      {0x201C, "&ldquo;"},
      {0x2026, "&hellip;"},
      {0x2013, "&ndash;"},
      {0x2014, "&mdash;"},
      {0x2122, "&trade;"},
      {0x00BD, "&frac12;"},
      {0x0160, "&Scaron;"},
      {0x0151, "&odblac;"},
      {0x015F, "&scedil;"},
      {0x0416, "&ZHcy;"},
      // Where the sets give one character several names: the HTML one...
      {0x00C5, "&Aring;"},
      {0x03A9, "&Omega;"},
      {0x03B2, "&beta;"},
      {0x00A8, "&uml;"},
      {0x201A, "&lsquor;"},
      {0x201E, "&ldquor;"},  // ...and where HTML's own is not an ISO name
      // ...else the name of the preferred set, else the shorter name.
      {0x2010, "&hyphen;"},
      {0x03B5, "&epsi;"},
      {0x0131, "&inodot;"},
      {0x25A1, "&squ;"},
      {0x210F, "&planck;"},
  };
  for (const Case& c : cases) EXPECT_EQ(entityReference(c.codePoint), c.entity) << c.entity;
}

// The lookup must accept any 32-bit value: a surrogate such as 0xD800 and 0x110000, one past the
// last code point, give the empty string just as an ordinary letter does.
TEST(EntityTable, CharactersWithoutEntity) {
  // ASCII stands for itself; the euro sign, single guillemets, zero-width
  // characters, combining marks and some newer letters have no ISO entity.
  for (char32_t codePoint : {0x26, 0x3C, 0x41, 0x7F, 0x80, 0x20AC, 0x2039, 0x203A, 0x200B, 0x200D, 0xFEFF,
                             0x0301, 0x1E9E, 0x0219, 0xD800, 0x1F600, 0x10FFFF, 0x110000})
    EXPECT_EQ(entityReference(codePoint), "") << std::hex << static_cast<unsigned>(codePoint);
}

TEST(EntityTable, IsSortedWithOneNamePerCharacterAndOneCharacterPerName) {
  // Other names for characters that already have a chosen one, such as &angst; beside &Aring; for
  // U+00C5. Finding one in the table means the wrong name was picked.
  const std::set<std::string_view> aliases = {"&rsquor;", "&rdquor;", "&mldr;", "&agr;", "&bgr;",
                                              "&angst;",  "&ohm;",    "&half;", "&die;", "&dash;",
                                              "&egr;",    "&strns;",  "&Dot;"};
  std::set<std::string_view> names;
  // Starting at 0x7F makes the first comparison demand 0x80 or above, which keeps ASCII out of the
  // table. The strict comparison also rejects a code point listed twice.
  char32_t previous = 0x7F;
  // Without a minimum size, an empty table would pass, since the loop below would check nothing.
  ASSERT_GT(entityTable().size(), 1000u);
  for (const EntityEntry& entry : entityTable()) {
    EXPECT_GT(entry.codePoint, previous);
    previous = entry.codePoint;
    EXPECT_FALSE(entry.codePoint >= 0xD800 && entry.codePoint <= 0xDFFF);
    const std::string_view reference = entry.replacement;
    // An ampersand, one character and a semicolon make the shortest possible reference. This stops
    // the test before front, back and substr work on a shorter string.
    ASSERT_GE(reference.size(), 3u);
    EXPECT_EQ(reference.front(), '&');
    EXPECT_EQ(reference.back(), ';');
    for (char c : reference.substr(1, reference.size() - 2))
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << reference;
    // The set compares case, so &eacute; and &Eacute; count as two names.
    EXPECT_TRUE(names.insert(reference).second) << reference << " twice";
    EXPECT_EQ(aliases.count(reference), 0u) << reference << " is not the canonical name";
  }
}

// A character with no entity falls back to an uppercase hexadecimal reference of at least four
// digits: 0x85 gives &#x0085;, while 0x10FFFF takes six.
TEST(Replacement, EntityOrNumericReference) {
  struct Case {
    char32_t codePoint;
    std::string_view text;
    bool entity;
  };
  const Case cases[] = {
      {0x00E9, "&eacute;", true},    {0x2026, "&hellip;", true},      {0x20AC, "&#x20AC;", false},
      {0x00AD, "&shy;", true},       {0x0085, "&#x0085;", false},     {0x1E9E, "&#x1E9E;", false},
      {0x1F600, "&#x1F600;", false}, {0x10FFFF, "&#x10FFFF;", false},
  };
  for (const Case& c : cases) {
    const ReplacementText replacement = replacementText(c.codePoint);
    EXPECT_EQ(replacement.view(), c.text);
    EXPECT_EQ(replacement.isEntity(), c.entity) << c.text;
  }
}

TEST(CharacterNames, LabelsAndUnicodeNames) {
  EXPECT_EQ(codePointLabel(0x20AC), "U+20AC");
  EXPECT_EQ(codePointLabel(0xE9), "U+00E9");
  EXPECT_EQ(codePointLabel(0), "U+0000");
  EXPECT_EQ(codePointLabel(0x1F600), "U+1F600");
  EXPECT_EQ(codePointLabel(0x10FFFF), "U+10FFFF");

  struct Case {
    char32_t codePoint;
    std::string_view name;
  };
  const Case cases[] = {
      {0x20AC, "EURO SIGN"},
      {0x00E9, "LATIN SMALL LETTER E WITH ACUTE"},
      {0x0085, "NEXT LINE"},  // a control, named by its alias
      {0x0301, "COMBINING ACUTE ACCENT"},
      {0x1E9E, "LATIN CAPITAL LETTER SHARP S"},
      {0x0219, "LATIN SMALL LETTER S WITH COMMA BELOW"},
      {0x200B, "ZERO WIDTH SPACE"},
      {0x203A, "SINGLE RIGHT-POINTING ANGLE QUOTATION MARK"},
      {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
      {0xFFFD, "REPLACEMENT CHARACTER"},
      // Outside the blocks kept: named by the code point alone.
      {0x0041, ""},
      {0x4E00, ""},
      {0xE000, ""},
      {0x1F600, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unicodeName(c.codePoint), c.name) << c.name;

  char32_t previous = 0;
  for (const NameEntry& entry : unicodeNameTable()) {
    EXPECT_GT(entry.codePoint, previous);
    previous = entry.codePoint;
    // An empty name here would look the same as the answer for a character that has no name.
    EXPECT_NE(std::string_view(entry.name), "");
  }
}

// A composed letter can serve as the base for another mark: U+00E2 with U+0301 gives U+1EA5. The
// order of the arguments matters, so a mark followed by a letter gives nothing.
TEST(Composition, LetterAndMarkGiveThePrecomposedLatinLetter) {
  struct Case {
    char32_t base;
    char32_t mark;
    char32_t composed;  // 0: none
  };
  const Case cases[] = {
      {'e', 0x0301, 0x00E9}, {'E', 0x0300, 0x00C8},
      {'u', 0x0308, 0x00FC}, {'n', 0x0303, 0x00F1},
      {'s', 0x0326, 0x0219}, {'c', 0x030C, 0x010D},
      {'A', 0x030A, 0x00C5}, {0x00E2, 0x0301, 0x1EA5},  // a with circumflex, then acute
      {'x', 0x0301, 0},      {'e', 'e', 0},
      {0x03B1, 0x0301, 0},  // Greek is left as it is
      {0x0301, 'e', 0},
  };
  for (const Case& c : cases) {
    const std::optional<char32_t> composed = composeLatin(c.base, c.mark);
    if (c.composed == 0) {
      EXPECT_FALSE(composed.has_value()) << static_cast<unsigned>(c.base);
    } else {
      EXPECT_EQ(composed, std::optional<char32_t>(c.composed)) << static_cast<unsigned>(c.base);
    }
  }
  // The composition then takes the letter's entity.
  EXPECT_EQ(entityReference(*composeLatin('e', 0x0301)), "&eacute;");

  std::set<char32_t> composedLetters;
  // The first entry has no predecessor, so a null pointer skips its comparison. After that,
  // strictly rising keys rule out a repeated key.
  const CompositionEntry* previous = nullptr;
  for (const CompositionEntry& entry : latinCompositionTable()) {
    if (previous != nullptr) {
      EXPECT_LT(previous->key(), entry.key());
    }
    previous = &entry;
    // No two entries may give the same letter, so each composed letter comes from a single pair.
    EXPECT_TRUE(composedLetters.insert(entry.composed).second)
        << std::hex << static_cast<unsigned>(entry.composed);
  }
}

}  // namespace
}  // namespace icaddlint
