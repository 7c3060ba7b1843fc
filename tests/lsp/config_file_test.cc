/*
 * Checks the edit that adds a rule to a config's disable list, and the mapping between file URIs
 * and paths. Each edit is applied to its text, so the cases compare whole resulting files.
 */
#include "lsp/config_file.h"

#include <gtest/gtest.h>

#include <string>

namespace icaddlint::lsp {
namespace {

TEST(ConfigFile, DisableRuleEditAddsTheRuleToTheTopLevelList) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;
  };
  // In the multi-line list the existing trailing comma serves as separator, so no second one
  // appears. In the last case the new list goes above [rules], since below that header it would
  // belong to the table.
  const Case cases[] = {
      {"no file text", "", "disable = [\"tag-inside-tag\"]\n"},
      {"no list", "encoding = \"utf-8\"\n", "disable = [\"tag-inside-tag\"]\nencoding = \"utf-8\"\n"},
      {"an empty list", "disable = []\n", "disable = [\"tag-inside-tag\"]\n"},
      {"a list", "disable = [\"blank-lines\"]\n", "disable = [\"blank-lines\", \"tag-inside-tag\"]\n"},
      {"a list over lines", "disable = [\n  \"blank-lines\",\n]\n",
       "disable = [\n  \"blank-lines\",\"tag-inside-tag\"\n]\n"},
      {"a list in a table only", "[rules]\ndisable = [\"x\"]\n",
       "disable = [\"tag-inside-tag\"]\n[rules]\ndisable = [\"x\"]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string after = applyEdits(c.text, {disableRuleEdit(c.text, "tag-inside-tag")});
    EXPECT_EQ(after, c.after);
  }
}

TEST(ConfigFile, UrisAndPaths) {
  EXPECT_EQ(pathOfUri("file:///home/a%20b/x.txt"), "/home/a b/x.txt");
  EXPECT_EQ(pathOfUri("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(pathOfUri("untitled:Untitled-1"), std::nullopt);
  EXPECT_EQ(uriOfPath("/home/a b/.icaddlint.toml"), "file:///home/a%20b/.icaddlint.toml");
  // A bare # would start a URI fragment, so it must survive the round trip along with the
  // non-ASCII bytes.
  EXPECT_EQ(pathOfUri(uriOfPath("/tmp/\xC3\xA9/#1")), "/tmp/\xC3\xA9/#1");
}

}  // namespace
}  // namespace icaddlint::lsp
