#pragma once

// The long explanation of every rule: meaning, why it matters, an example and
// what to do.

#include <string_view>

#include "findings/finding.h"

namespace icaddlint {

// The long explanation of a rule, the one source of --explain, the rule
// entries of the manual page, SARIF's fullDescription and help, and the
// HTML report's advice under each group. Texts are plain sentences; the
// examples are the bytes of small files.
struct RuleExplanation {
  Rule rule;
  const char* meaning;      // what the finding says, in full (here the tag zones may be named)
  const char* why;          // why it matters for braille and large print
  std::string_view fault;   // a small file the check flags with the rule
  std::string_view repair;  // the same file repaired: the check no longer flags it
  // The options, in the modern form, the example is checked with ("" for
  // none): a repair's rule is flagged by a fix run only.
  const char* exampleOptions;
  const char* byHand;  // what to do in the file
  const char* option;  // what an option does about it; "" when none does
};

const RuleExplanation& ruleExplanation(Rule rule);

}  // namespace icaddlint
