#include "repair/text_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run_sequence.h"

namespace icaddlint {
namespace {

std::optional<TextLoss> loss(const std::string& source, const std::string& copy,
                             const RunSettings& settings = {}) {
  MemoryInputSource read(source);
  MemoryInputSource written(copy);
  return firstTextLoss(read, settings, written);
}

std::string repaired(const std::string& source, const RunSettings& settings = {}) {
  MemoryInputSource input(source);
  StringOutputStream report;
  StringOutputStream target;
  runClassic(settings, input, report, &target);
  return target.contents();
}

// Tags, blanks and line ends may change; text may not.
TEST(TextGuard, OnlyMissingTextCounts) {
  EXPECT_FALSE(loss("<para>one\ntwo", "<para>one</para>\r\n<para>two</para>"));
  EXPECT_FALSE(loss("<b class=x>a</b> <foo>b", "<b>a</b>b"));
  RunSettings cp437;
  cp437.encoding = SourceEncoding::kCp437;
  EXPECT_FALSE(loss("caf\x82 x", "caf&eacute; x", cp437));
  std::optional<TextLoss> end = loss("one two\nthree", "one two\n");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->sourceOffset, 8);
  EXPECT_EQ(end->line, 2);
  EXPECT_EQ(end->column, 1);
}

// A "<" that begins no tag is text: the fix run reads one followed by a
// blank as a tag with attributes, and drops it with the text after it.
TEST(TextGuard, FindsTextTheFixRunDropped) {
  std::string source = "<h1>T</h1>\n<para>x < y</para>\n";
  std::string copy = repaired(source);
  std::optional<TextLoss> found = loss(source, copy);
  ASSERT_TRUE(found) << copy;
  EXPECT_EQ(found->line, 2);
  EXPECT_EQ(found->column, 9);
  EXPECT_FALSE(loss("<h1>T</h1>\n<para>x &lt; y</para>\n", repaired("<h1>T</h1>\n<para>x &lt; y</para>\n")));
}

}  // namespace
}  // namespace icaddlint

namespace icaddlint {
namespace {

// A repair that closes a tag before the text it held leaves it empty: the
// summary names the first such tag and where it started; a file whose tags
// keep their text names none.
TEST(EmptiedTags, TheFirstIsNamed) {
  auto emptied = [](const std::string& source, bool locate) {
    MemoryInputSource input(source);
    StringOutputStream report;
    StringOutputStream target;
    RepairSummary summary;
    if (locate) {
      FileReport found = runForTools({}, input, &target, kPasses, &summary);
      for (const Finding& finding : found.findings)
        if (finding.rule == Rule::kRepairTagEmptied) summary.emptiedTag = finding;
    } else {
      runClassic({}, input, report, &target, kPasses, nullptr, &summary);
    }
    return summary.emptiedTag;
  };
  std::string source = "<h1>T</h1>\n<para>\nline one\n<para>two</para>\n";
  std::optional<Finding> classic = emptied(source, false);
  ASSERT_TRUE(classic);
  EXPECT_EQ(classic->tag, 0);
  EXPECT_EQ(classic->place.line, 2);
  std::optional<Finding> located = emptied(source, true);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->place.sourceLine, 2);
  EXPECT_EQ(located->place.sourceColumn, 6);
  EXPECT_FALSE(emptied("<h1>T</h1>\n<para>\nline one\nline two\n</para>\n", false));
  EXPECT_FALSE(emptied("<h1>T</h1>\n<para></para>\n<para>a\n<para>b</para>\n", false));
}

}  // namespace
}  // namespace icaddlint
