#include <iterator>

#include "findings/finding.h"

namespace icaddlint {

namespace {

// The same in both forms: an error the classic report counts, a warning, a note.
constexpr Grading kE = {Severity::kError, true};
constexpr Grading kW = {Severity::kWarning, false};
constexpr Grading kN = {Severity::kNote, false};
// A guess about the whole file, or a character often but not always wrong:
// a warning of the modern form that the classic report counts as an error.
constexpr Grading kWc = {Severity::kWarning, true};
// A fault at a place that the classic report lists without counting it.
constexpr Grading kEn = {Severity::kError, false};

#define ICADDLINT_RULE_INFO(name, id, grading, message, classic, description, help) \
  {id, grading, description, help},
constexpr RuleInfo kRules[] = {ICADDLINT_RULES(ICADDLINT_RULE_INFO)};
#undef ICADDLINT_RULE_INFO

constexpr bool sameId(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Tools and configuration files name rules by id: no two rules share one.
constexpr bool idsAreUnique() {
  for (std::size_t i = 0; i < std::size(kRules); ++i)
    for (std::size_t j = i + 1; j < std::size(kRules); ++j)
      if (sameId(kRules[i].id, kRules[j].id)) return false;
  return true;
}
static_assert(idsAreUnique(), "two rules of the rule table have the same id");

}  // namespace

// Indexes straight with the enumerator's value and without a range check, so rule must be below
// kRuleCount; a Rule cast from an outside number has to be checked before it comes here. The
// reference points into the static table and stays valid for the rest of the program, so a caller
// may keep it.
const RuleInfo& ruleInfo(Rule rule) { return kRules[static_cast<std::size_t>(rule)]; }

bool ruleById(std::string_view id, Rule& rule) {
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    if (id != kRules[i].id) continue;
    rule = static_cast<Rule>(i);
    return true;
  }
  return false;
}

}  // namespace icaddlint
