#include "render/classic_report.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "read/scan_state.h"

namespace icaddlint {
namespace {

// Lines and positions past 2^31 print as they are, never wrapped.
TEST(ClassicReport, LargeLineNumbersPrintWhole) {
  static_assert(std::is_same_v<decltype(ScanState::line), int64_t>);
  StringOutputStream out(false);
  ClassicReport report(out);
  Finding finding{Rule::kTagNotStarted};
  finding.tag = 0;
  finding.place = Place::at(2200000005, 2200000001);
  report.add(finding);
  EXPECT_EQ(out.contents(),
            "\n*** Tag <para> not started, yet ends at position 2200000005 (line 2200000001)");
  EXPECT_EQ(report.errors(), 1);
}

// Notes and warnings are not errors: the grand total counts only errors.
TEST(ClassicReport, OnlyErrorsCount) {
  StringOutputStream out(false);
  ClassicReport report(out);
  Finding warning{Rule::kMarkupResidue};
  warning.character = '=';
  warning.count = 2;
  report.add(warning);
  report.add(Finding{Rule::kGlobalReplaceAdvice});
  report.add(Finding{Rule::kNoHeadingTags});
  report.endRun();
  EXPECT_EQ(report.classicErrors(), 1);
  // The modern form calls the guess about the whole file a warning.
  EXPECT_EQ(report.errors(), 0);
  EXPECT_EQ(report.warnings(), 2);
  EXPECT_EQ(report.notes(), 1);
  EXPECT_NE(out.contents().find("TOTAL ERRORS DETECTED = 1\n"), std::string::npos);
}

// The texts that choose between two wordings, or that carry text of the
// file (written as it stands, a "%" in it no conversion); the repairs,
// which the classic report does not list.
TEST(ClassicReport, TextsOfEveryShapeOfChoice) {
  auto finding = [](Rule rule, int64_t count, int64_t extra, std::string text) {
    Finding f{rule};
    f.count = count;
    f.extra = extra;
    f.text = std::move(text);
    return f;
  };
  struct Case {
    Finding finding;
    bool leastRepair;
    const char* expected;
  };
  const Case cases[] = {
      {finding(Rule::kShortLines, 42, 0, ""), false,
       "\n\n*** Maximum line length of 42\n    This file probably contains soft carriage returns."
       "\n    Fix the file using the /c option to strip off soft returns.\n"},
      {finding(Rule::kShortLines, 42, 0, ""), true,
       "\n\n*** Maximum line length of 42\n    This file probably contains soft carriage returns."
       "\n    Join the lines if they are soft returns; this fix closes no tag at a line end.\n"},
      {finding(Rule::kBlankLines, 3, 9, ""), false,
       "\n    Warning: On 3 occasions, there are 9 returns in a row."},
      {finding(Rule::kBlankLines, 3, 10, ""), false,
       "\n    Warning: On 3 occasions, there are more than 9 returns in a row."},
      {finding(Rule::kUnknownTag, 7, 0, "<%s 100%>"), false, "\n*** Not legal Tag <%s 100%> occurs 7 times"},
      {finding(Rule::kUnterminatedTag, 0, 0, "<b %ld"), false, "\nUnmatched Command:\n<b %ld"},
      {finding(Rule::kRepairTextLost, 1, 0, "<x"), false, ""},
      {finding(Rule::kRepairEndTagInserted, 1, 0, ""), true, ""},
  };
  for (const Case& c : cases) {
    StringOutputStream out(false);
    ClassicReport report(out);
    if (c.leastRepair) report.leastRepairRun();
    report.add(c.finding);
    EXPECT_EQ(out.contents(), c.expected) << ruleInfo(c.finding.rule).id;
  }
}

// The residue characters are introduced once, before the first of them,
// in the full report and in its findings alone.
TEST(ClassicReport, ResidueIsIntroducedOnce) {
  const char* intro =
      "\n\nThis file contains some characters that do not usually appear in standard text."
      "\nThese characters may be the residue of previous markup. Check them carefully"
      "\nto see if the characters are legal contents or are inapproppriate markup.";
  for (bool findingsOnly : {false, true}) {
    StringOutputStream out(false);
    ClassicReport report(out, findingsOnly);
    for (char code : {'`', '}'}) {
      Finding f{Rule::kMarkupResidue};
      f.character = code;
      f.count = 2;
      report.add(f);
    }
    std::string first = std::string(intro) + "\n    Warning: grave accent (`) appears 2 times" +
                        "\n    Perhaps grave accent should be apostrope (') or quote (\").";
    std::string second = "\n    Warning: close brace (}) appears 2 times";
    std::string full = first + second;
    // Alone, each finding is one text less its line ends around it.
    std::string alone = first.substr(2) + "\n" + second.substr(1) + "\n";
    EXPECT_EQ(out.contents(), findingsOnly ? alone : full);
  }
}

}  // namespace
}  // namespace icaddlint
