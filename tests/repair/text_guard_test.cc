#include "repair/text_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/run_sequence.h"

namespace icaddlint {
namespace {

std::optional<TextLoss> loss(const std::string& source, const std::string& copy, const RunSettings& settings = {}) {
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
  cp437.pcHighBit = true;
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
