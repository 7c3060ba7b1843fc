/*
 * Lays one set of settings over another, field by field: an unset optional leaves the lower value
 * standing.
 */
#include "driver/configuration.h"

namespace icaddlint {

void applyOver(const Configuration& over, Configuration& into) {
  if (over.encoding) into.encoding = over.encoding;
  into.disable.insert(into.disable.end(), over.disable.begin(), over.disable.end());
  // kRuleDefault means not set here, so it must not erase a severity given below.
  for (std::size_t rule = 0; rule < over.severity.size(); ++rule)
    if (over.severity[rule] != RuleLevel::kRuleDefault) into.severity[rule] = over.severity[rule];
  if (over.paragraphs) into.paragraphs = over.paragraphs;
  if (over.keepAttributes) into.keepAttributes = over.keepAttributes;
  if (over.softReturns) into.softReturns = over.softReturns;
  if (over.globalReplace) into.globalReplace = over.globalReplace;
  if (over.lineEnds) into.lineEnds = over.lineEnds;
  if (over.rules) into.rules = over.rules;
  if (over.maxWarnings) into.maxWarnings = over.maxWarnings;
  // Appended last, so a reader taking the last match for a key gets the winning origin.
  into.origins.insert(into.origins.end(), over.origins.begin(), over.origins.end());
}

}  // namespace icaddlint
