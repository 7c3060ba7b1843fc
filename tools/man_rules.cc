// man_rules PAGE: replaces the rule entries of the manual page PAGE by the
// ones made from the rule table, between the two comment lines that enclose
// them.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "render/explanation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: man_rules man/icaddlint.1\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  std::size_t begin = page.find(icaddlint::kManualRulesBegin);
  std::size_t end = page.find(icaddlint::kManualRulesEnd);
  if (!in || begin == std::string::npos || end == std::string::npos || end < begin) {
    std::fprintf(stderr, "man_rules: %s has not the comment lines that enclose the rule entries\n", argv[1]);
    return 2;
  }
  begin += icaddlint::kManualRulesBegin.size();
  page.replace(begin, end - begin, icaddlint::manualRuleEntries());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "man_rules: %s could not be written\n", argv[1]);
    return 2;
  }
  return 0;
}
