#include "render/classic_report.h"

#include <gtest/gtest.h>

#include <type_traits>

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
  EXPECT_EQ(out.contents(), "\n*** Tag <para> not started, yet ends at position 2200000005 (line 2200000001)");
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

}  // namespace
}  // namespace icaddlint
