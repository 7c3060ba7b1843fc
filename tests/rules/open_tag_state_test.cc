/*
 * Tests the record of open tags, first by direct calls and then through whole runs. The direct
 * tests cover the stack of tag codes, the zones and the flag for any open tag. The last one feeds
 * a text with many unclosed tags to runClassic, once to report and once to repair.
 */
#include <gtest/gtest.h>

#include "driver/options.h"
#include "driver/run_sequence.h"
#include "rules/open_tag_state.h"

namespace icaddlint {
namespace {

// Popping only lowers the depth: slot 1 still reads 5 after the 5 was taken off. On an empty stack
// top and pop give 0 and the depth stays 0.
TEST(OpenTagStack, PoppedSlotsKeepTheirCodesAndAnEmptyStackReadsAsPara) {
  OpenTagState state;
  EXPECT_EQ(state.topOpenTag(), 0);
  EXPECT_EQ(state.popOpenTag(), 0);
  EXPECT_EQ(state.stackDepth(), 0);
  state.pushOpenTag(7);
  state.pushOpenTag(5);
  EXPECT_EQ(state.popOpenTag(), 5);
  EXPECT_EQ(state.topOpenTag(), 7);
  EXPECT_EQ(state.slot(1), 5);
}

// Codes 0 to 19 fill the stack, so the push of 25 is dropped and the pops run from 19 down to 0.
TEST(OpenTagStack, PushOntoAFullStackChangesNothing) {
  OpenTagState state;
  for (TagCode code = 0; code < OpenTagState::kOpenTagStackCapacity; ++code) state.pushOpenTag(code);
  state.pushOpenTag(25);
  EXPECT_EQ(state.stackDepth(), OpenTagState::kOpenTagStackCapacity);
  EXPECT_EQ(state.topOpenTag(), 19);
  for (TagCode code = 19; code >= 0; --code) EXPECT_EQ(state.popOpenTag(), code);
}

// Tags 0 and 8 share zone 1: the later claim replaces the earlier, and a release through tag 0
// frees it from tag 8.
TEST(OpenTagState, ZoneIsReleasedWhicheverTagHoldsIt) {
  OpenTagState state;
  state.claimZone(0);
  state.claimZone(8);
  EXPECT_EQ(state.zoneHolder(1), 8);
  state.releaseZone(0);
  EXPECT_EQ(state.zoneHolder(1), kNoTag);
  state.claimZone(1);  // <it> has no zone
  EXPECT_EQ(state.zoneHolder(0), kNoTag);
}

// The flag is recomputed before each reading. Tag 3 is opened twice and closed twice, and tag 4
// alone then keeps the flag true.
TEST(OpenTagState, AnyTagOpenFollowsTheRecords) {
  OpenTagState state;
  state.markOpen(3, 10, 1);
  state.markOpen(3, 12, 1);
  state.markOpen(4, 14, 1);
  state.recomputeAnyTagOpen();
  EXPECT_TRUE(state.anyTagOpen());
  state.markClosed(3);
  state.markClosed(3);
  state.recomputeAnyTagOpen();
  EXPECT_TRUE(state.anyTagOpen());
  state.markClosed(4);
  state.recomputeAnyTagOpen();
  EXPECT_FALSE(state.anyTagOpen());
}

// Every paired tag without a zone or container, 26 of them, opened at once.
std::string manyOpenTags() {
  std::string text;
  for (const char* name : {"<it>", "<b>", "<lit>", "<other>", "<term>", "<au>", "<box>", "<note>", "<bq>",
                           "<fig>", "<fn>", "<lang>", "<ti>", "<pp>"})
    text += name;
  for (const char* name : {"<para>", "<toc>"}) text += name;
  text += "<list><litem>x";
  // Skipping the "<" of "<it>" leaves "it>" to put after "</".
  for (const char* name : {"<it>", "<b>", "<lit>", "<other>", "<term>", "<au>", "<box>", "<note>"})
    text += "</" + std::string(name + 1);
  return text;
}

TEST(OpenTagState, MoreThanTwentyTagsOpenAtOnce) {
  std::string source = manyOpenTags();
  for (bool fix : {false, true}) {
    RunOptions options;
    options.fixMode = fix;
    options.settings.softReturns = true;
    MemoryInputSource input(source);
    StringOutputStream report(false);
    StringOutputStream target(false);
    int64_t errors = runClassic(options.settings, input, report, fix ? &target : nullptr);
    EXPECT_GT(errors, 0);
    // The tags before <pp> take 63 bytes and its own four make 67, so the position reported is
    // that of its ">".
    if (!fix) {
      EXPECT_NE(report.contents().find("\n*** Tag <pp> Started at position 67 (line 1) but never finished"),
                std::string::npos)
          << report.contents();
      continue;
    }
    // Every tag still open gets its end tag at the end of the input.
    const std::string& written = target.contents();
    for (const char* end : {"</pp>", "</ti>", "</para>", "</toc>", "</list>", "</litem>"})
      EXPECT_NE(written.find(end), std::string::npos) << end << "\n" << written;
  }
}

}  // namespace
}  // namespace icaddlint
