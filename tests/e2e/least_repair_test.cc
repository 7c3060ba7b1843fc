#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace icaddlint::testing {
namespace {

// A long line, so that the file is not taken for one with soft returns.
const std::string kHeading = "<h1>Chapter</h1>\n<para>" + std::string(100, 'w') + "</para>\n";
// A list whose last item has no end tag, and a paragraph that a list
// interrupts: the classic fix empties the list at its first line end.
const std::string kList = kHeading +
                          "<para>Text before the list\n\n"
                          "<list>\n<litem>one</litem>\n<litem>two</list>\n\n"
                          "<para>x < y and more</para>\n";
const std::string kRepaired = kHeading +
                              "<para>Text before the list</para>\n\n"
                              "<list>\n<litem>one</litem>\n<litem>two</litem></list>\n\n"
                              "<para>x &lt; y and more</para>\n";

// The modern --fix writes the fewest edits, checks the copy clean and lists
// each repair with its place.
TEST(LeastRepair, IsTheModernFix) {
  Sandbox box;
  box.write("in.txt", kList);
  ToolResult fixed = box.run({"--fix", "-o", "out.txt", "--format=gnu", "in.txt"});
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(box.read("out.txt"), kRepaired);
  EXPECT_NE(fixed.err.find("in.txt: repaired copy: 0 errors remain"), std::string::npos) << fixed.err;
  EXPECT_NE(fixed.out.find("in.txt:3:27: note: inserted </para> [repair-end-tag-inserted]"),
            std::string::npos)
      << fixed.out;
  EXPECT_NE(fixed.out.find("in.txt:7:11: note: inserted </litem> [repair-end-tag-inserted]"),
            std::string::npos)
      << fixed.out;
  EXPECT_NE(fixed.out.find("[repair-text-escaped]"), std::string::npos) << fixed.out;
  EXPECT_EQ(fixed.out.find("[tag-never-finished]"), std::string::npos) << fixed.out;
  // Repairing the copy changes nothing.
  ToolResult again = box.run({"--fix", "--diff", "out.txt"});
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.status, 0) << again.err;
}

// --repair=classic is the fix of the classic form, byte for byte; --strict
// finds no text lost by the least repair, which writes the "<" as &lt;.
TEST(LeastRepair, ClassicStaysAvailable) {
  Sandbox box;
  box.write("in.txt", kList);
  box.run({"in.txt", "c.txt", "c.rep", "/f"});
  ToolResult classic = box.run({"--fix", "--repair=classic", "--line-ends=crlf", "-o", "m.txt", "in.txt"});
  EXPECT_NE(classic.status, 2) << classic.err;
  EXPECT_EQ(box.read("m.txt"), box.read("c.txt"));
  EXPECT_NE(box.read("m.txt"), kRepaired);
  ToolResult strict = box.run({"--fix", "--strict", "-o", "s.txt", "in.txt"});
  EXPECT_EQ(strict.status, 0) << strict.err;
  EXPECT_EQ(box.read("s.txt"), kRepaired);
  ToolResult strictClassic = box.run({"--fix", "--repair=classic", "--strict", "-o", "t.txt", "in.txt"});
  EXPECT_EQ(strictClassic.status, 2) << strictClassic.err;
}

// A repair that closes nothing at line ends has no use for /c: its report
// does not advise it where the classic fix's does.
TEST(LeastRepair, TheReportAdvisesNoSoftReturnsOption) {
  Sandbox box;
  box.write("in.txt", "<h1>Short</h1>\n<para>short\nlines\n");
  ToolResult least = box.run({"--fix", "-o", "out.txt", "in.txt"});
  EXPECT_NE(least.out.find("This file probably contains soft carriage returns."), std::string::npos)
      << least.out;
  EXPECT_EQ(least.out.find("/c option"), std::string::npos) << least.out;
  EXPECT_NE(least.out.find("this fix closes no tag at a line end"), std::string::npos) << least.out;
  ToolResult classic = box.run({"--fix", "--repair=classic", "-o", "out.txt", "in.txt"});
  EXPECT_NE(classic.out.find("Fix the file using the /c option to strip off soft returns."),
            std::string::npos)
      << classic.out;
}

TEST(LeastRepair, UsageErrors) {
  Sandbox box;
  box.write("in.txt", kList);
  ToolResult unknown = box.run({"--fix", "--repair=best", "-o", "out.txt", "in.txt"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown repair 'best' (known: least, classic)"), std::string::npos)
      << unknown.err;
  ToolResult check = box.run({"--repair=least", "in.txt"});
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(check.err.find("--repair says how a fix run repairs and needs --fix"), std::string::npos)
      << check.err;
}

// The SARIF fixes of the repairs, and the JSON ones, applied to the source
// from its end backwards, give the copy.
TEST(LeastRepair, FixesApplyToTheSource) {
  Sandbox box;
  std::string source =
      kHeading + "<para id=\"a\">x < y <font>z</font>\n<list><litem><para>i</para></litem></list>\n";
  box.write("in.txt", source);
  ToolResult sarif = box.run({"--fix", "--format=sarif", "-o", "out.txt", "in.txt"});
  ASSERT_NE(sarif.status, 2) << sarif.err;
  // Each replacement: "byteOffset": N, "byteLength": L, then maybe "text": "T".
  struct Change {
    std::size_t offset;
    std::size_t length;
    std::string text;
  };
  std::vector<Change> changes;
  const std::string& out = sarif.out;
  for (std::size_t at = out.find("\"deletedRegion\""); at != std::string::npos;
       at = out.find("\"deletedRegion\"", at + 1)) {
    Change change;
    std::size_t offset = out.find("\"byteOffset\":", at) + 13;
    change.offset = std::stoul(out.substr(offset));
    std::size_t length = out.find("\"byteLength\":", at) + 13;
    change.length = std::stoul(out.substr(length));
    std::size_t close = out.find('}', length);
    std::size_t next = out.find("\"deletedRegion\"", at + 1);
    std::size_t text = out.find("\"insertedContent\"", close);
    if (text != std::string::npos && (next == std::string::npos || text < next)) {
      std::size_t begin = out.find('"', out.find("\"text\":", text) + 7) + 1;
      change.text = out.substr(begin, out.find('"', begin) - begin);
    }
    changes.push_back(change);
  }
  ASSERT_FALSE(changes.empty()) << out;
  std::string applied = source;
  for (auto it = changes.rbegin(); it != changes.rend(); ++it)
    applied.replace(it->offset, it->length, it->text);
  EXPECT_EQ(applied, box.read("out.txt")) << out;

  // The JSON report gives each repair's change as its fix.
  ToolResult json = box.run({"--fix", "--format=json", "-o", "out.txt", "in.txt"});
  ASSERT_NE(json.status, 2) << json.err;
  std::vector<Change> fixes;
  for (std::size_t at = json.out.find("\"fix\": {"); at != std::string::npos;
       at = json.out.find("\"fix\": {", at + 1)) {
    Change change;
    change.offset = std::stoul(json.out.substr(json.out.find("\"byteOffset\": ", at) + 14));
    change.length = std::stoul(json.out.substr(json.out.find("\"byteLength\": ", at) + 14));
    std::size_t begin = json.out.find("\"insertedText\": \"", at) + 17;
    change.text = json.out.substr(begin, json.out.find('"', begin) - begin);
    fixes.push_back(change);
  }
  ASSERT_EQ(fixes.size(), changes.size()) << json.out;
  applied = source;
  for (auto it = fixes.rbegin(); it != fixes.rend(); ++it) applied.replace(it->offset, it->length, it->text);
  EXPECT_EQ(applied, box.read("out.txt")) << json.out;
}

}  // namespace
}  // namespace icaddlint::testing
