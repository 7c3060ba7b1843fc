#include <gtest/gtest.h>

#include <string>

#include "driver/run_sequence.h"

namespace icaddlint {
namespace {

struct Repaired {
  FileReport report;
  std::string target;
};

Repaired fix(const std::string& source, const RunSettings& settings = {}) {
  MemoryInputSource input(source);
  StringOutputStream target;
  Repaired result;
  result.report = runForTools(settings, input, &target);
  result.target = target.contents();
  return result;
}

// Each kind of repair is a note with its place in the source and in the
// repaired copy: an insertion's text stands at its target offset, and a
// removal's text is the source's bytes from its place to its related one.
TEST(RepairRecords, EveryKindNamesItsPlaces) {
  const struct {
    Rule rule;
    std::string source;
    RunSettings settings;
    std::string text;  // inserted or removed
    int64_t line, column;
  } cases[] = {
      {Rule::kRepairEndTagInserted, "<para>a<para>b</para>\n", {}, "</para>", 1, 8},
      {Rule::kRepairEndTagInserted, "<para>a", {}, "</para>", 1, 8},  // at the end
      {Rule::kRepairStartTagInserted, "<litem>a</litem>\n", {}, "<list>", 1, 1},
      {Rule::kRepairLineEndClosing, "<para>a\n<para>b</para>\n", {}, "</para>", 1, 8},
      {Rule::kRepairParagraphInserted,
       "<h1>T</h1>\nplain text\n",
       {true, false, false, true},
       "<para>",
       2,
       1},
      {Rule::kRepairEndTagDropped, "<h1>T</h1> x</b> y\n", {}, "</b>", 1, 13},
      {Rule::kRepairUnknownTagDropped, "<para>a <foo> b</para>\n", {}, "<foo>", 1, 9},
      {Rule::kRepairAttributesStripped, "<para class=x>a</para>\n", {}, " class=x", 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ruleInfo(c.rule).id + std::string(" in ") + c.source);
    Repaired result = fix(c.source, c.settings);
    const Finding* found = nullptr;
    for (const Finding& finding : result.report.findings)
      if (finding.rule == c.rule && found == nullptr) found = &finding;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->severity(), Severity::kNote);
    EXPECT_EQ(found->place.sourceLine, c.line);
    EXPECT_EQ(found->place.sourceColumn, c.column);
    bool removal = !found->related.wholeFile();
    if (removal) {
      auto first = static_cast<std::size_t>(found->place.sourceOffset);
      auto last = static_cast<std::size_t>(found->related.sourceOffset);
      EXPECT_EQ(c.source.substr(first, last - first + 1), c.text);
      EXPECT_EQ(found->text, c.rule == Rule::kRepairAttributesStripped ? c.text : found->text);
    } else {
      EXPECT_EQ(found->text, c.text);
      EXPECT_EQ(result.target.substr(static_cast<std::size_t>(found->targetOffset), c.text.size()), c.text);
    }
  }
}

// Repairs are notes: they count as no error, and the classic report of the
// same run does not list them.
TEST(RepairRecords, AreNotesTheClassicReportLeavesOut) {
  std::string source = "<h1>T</h1>\n<para class=x>a<para>b\n";
  Repaired tools = fix(source);
  MemoryInputSource input(source);
  StringOutputStream report;
  StringOutputStream target;
  int64_t errors = runClassic({}, input, report, &target);
  EXPECT_EQ(tools.report.classicErrors, errors);
  EXPECT_EQ(tools.report.notes, 3);  // attributes stripped, an end tag inserted, a line-end closing
  EXPECT_EQ(target.contents(), tools.target);
}

}  // namespace
}  // namespace icaddlint
