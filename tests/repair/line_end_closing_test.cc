#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/run_sequence.h"

namespace icaddlint {
namespace {

// The repaired copy of source, as the fix run writes it (line feeds as CR LF).
std::string repaired(const std::string& source, const RunSettings& settings = {}) {
  MemoryInputSource input(source);
  StringOutputStream report;
  StringOutputStream target;
  runClassic(settings, input, report, &target);
  return target.contents();
}

std::string dos(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

// Line-end closing supplies end tags that are missing, never one that comes
// later in the source.
TEST(LineEndClosing, ClosesOnlyTagsWhoseEndIsMissing) {
  const struct {
    const char* name;
    std::string source;
    std::string target;  // with line feeds for CR LF
  } cases[] = {
      {"a paragraph over two lines",
       "<h1>Chapter 2</h1>\n<para>\nThe text of the first paragraph\nruns over two lines.\n</para>\n",
       "<h1>Chapter 2</h1>\n<para>\nThe text of the first paragraph\nruns over two lines.\n</para>\n"},
      {"bold over a line end", "<para>a <b>bold\nmore</b> text\n</para>\n",
       "<para>a <b>bold\nmore</b> text\n</para>\n"},
      {"a paragraph never ended", "<para>one\n<para>two</para>\n", "<para>one</para>\n<para>two</para>\n"},
      {"an ended item in an ended list", "<list>\n<litem>one\ntwo</litem>\n</list>\n",
       "<list>\n<litem>one\ntwo</litem>\n</list>\n"},
      // An end tag that takes another tag off the stack closes nothing of
      // its own: "</list>" over an open item, "</para>" over an open "<b>".
      {"an item never ended", "<list>\n<litem>one\n</list>\n",
       "<list></list>\n<list><litem>one</litem>\n</list>\n"},
      {"bold never ended", "<para>a <b>bold\nrest</para>\n", "<para>a <b>bold</b></para>\nrest\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repaired(c.source), dos(c.target)) << c.name;
  }
}

// A document with no tag fault keeps every tag, with or without /p,
// however its text is broken into lines.
TEST(LineEndClosing, TagValidDocumentsKeepEveryTag) {
  std::mt19937 random(7);
  auto pick = [&random](unsigned count) { return static_cast<unsigned>(random() % count); };
  auto words = [&]() {
    std::string text;
    for (unsigned n = 1 + pick(4); n > 0; --n) text += pick(3) == 0 ? "word\n" : "word ";
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::string source = "<h1>Title</h1>\n";
    for (unsigned n = 1 + pick(5); n > 0; --n) {
      switch (pick(3)) {
        case 0:
          source += "<para>" + words() + "<b>" + words() + "</b>" + words() + "</para>\n";
          break;
        case 1:
          source +=
              "<list>\n<litem>" + words() + "</litem>\n<litem><it>" + words() + "</it></litem>\n</list>\n";
          break;
        default:
          source += "<para>\n" + words() + "</para>\n";
      }
    }
    RunSettings paragraphs;
    paragraphs.insertParagraphs = true;
    ASSERT_EQ(repaired(source), dos(source)) << source;
    ASSERT_EQ(repaired(source, paragraphs), dos(source)) << source;
  }
}

}  // namespace
}  // namespace icaddlint
