#pragma once

// The findings model: every kind of finding (the rules), their severities and
// ids, and one finding with its places.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "findings/rule_table.h"
#include "read/place.h"
#include "tags/tag_table.h"

namespace icaddlint {

enum class Severity : uint8_t { kError, kWarning, kNote };

// Every kind of finding, in the order of the rule table; the ids in it are
// stable and never reused.
enum class Rule : uint8_t {
#define ICADDLINT_RULE_NAME(name, ...) name,
  ICADDLINT_RULES(ICADDLINT_RULE_NAME)
#undef ICADDLINT_RULE_NAME
};
#define ICADDLINT_RULE_ONE(...) +1
inline constexpr int kRuleCount = 0 ICADDLINT_RULES(ICADDLINT_RULE_ONE);
#undef ICADDLINT_RULE_ONE

// The rules that record what a fix run changed, not what is wrong.
inline bool isRepair(Rule rule) { return rule >= Rule::kRepairEndTagInserted; }

// The faults of the tags: a copy with none of them is valid, and a repair
// mends them all.
inline bool isTagFault(Rule rule) {
  switch (rule) {
    case Rule::kTagStartedTwice:
    case Rule::kTagOutsideContainer:
    case Rule::kTagInsideTag:
    case Rule::kTagNotStarted:
    case Rule::kMemberNotEnded:
    case Rule::kTagNeverFinished:
    case Rule::kTagsInterlaced:
    case Rule::kUnterminatedTag:
    case Rule::kBadFile:
      return true;
    default:
      return false;
  }
}

// The rules whose places name a tag, from its "<" through its ">".
inline bool namesTag(Rule rule) {
  return rule <= Rule::kTagMismatch || rule == Rule::kTagsInterlaced || rule == Rule::kUnknownTag;
}

// How a rule's findings count: the modern form's severity, which its exit
// status and --max-warnings go by, and whether the classic report counts
// them among its errors (its total, its exit status, and whether the
// second pass runs).
struct Grading {
  Severity severity;
  bool classicError;
};

struct RuleInfo {
  const char* id;  // stable, for tools: "tag-not-started"
  Grading grading;
  const char* description;  // one line, for rule lists (SARIF shortDescription)
  const char* help;         // what to do about it

  Severity severity() const { return grading.severity; }
  bool classicError() const { return grading.classicError; }
};
const RuleInfo& ruleInfo(Rule rule);
// The rule of an id, or false.
bool ruleById(std::string_view id, Rule& rule);

// One finding: the rule, where, and the tags, character and counts it names.
struct Finding {
  Finding() = default;
  explicit Finding(Rule findingRule) : rule(findingRule) {}

  Rule rule = Rule::kTagStartedTwice;
  Place place;             // the position the classic report names
  Place related;           // a second place: the first start of a tag started twice
  TagCode tag = kNoTag;    // the tag it is about
  TagCode other = kNoTag;  // the container, holder, expected or ended tag
  int character = -1;      // a character code 0-255
  int64_t count = 0;       // occurrences, runs, lengths, as the rule says
  int64_t extra = 0;       // a second number (returns in a row; enclosed characters)
  std::string text;        // the text of an unknown or unterminated tag; a repair's tag
  // A repair's place in the repaired copy, as the fix pass wrote it (before
  // the clean-up): the byte offset where the inserted text begins or the
  // deleted text stood; -1 for other findings. A deletion's place is the
  // first character deleted and related its last.
  int64_t targetOffset = -1;
  // Every occurrence where the rule counts several (each high-bit character,
  // each unknown tag), up to kMaxOccurrences, then only counted.
  std::vector<Place> occurrences;
  int64_t occurrencesNotListed = 0;
  // The severity a configuration file gives the finding; -1: its rule's.
  int8_t level = -1;

  Severity severity() const { return level >= 0 ? static_cast<Severity>(level) : ruleInfo(rule).severity(); }
  bool classicError() const { return ruleInfo(rule).classicError(); }
};

inline constexpr std::size_t kMaxOccurrences = 1000;

}  // namespace icaddlint
