#pragma once

// The one-line messages of the formats for tools.

#include <cstdint>
#include <string>

#include "findings/finding.h"

namespace icaddlint {

// The one-line messages of the formats for tools, in plain English and
// UTF-8 (see render/text.h), naming the tags, characters and counts the
// finding carries. Every text these formats write of their own is here.
std::string findingMessage(const Finding& finding);

// The message of count findings of one cause (a rule and its tags), in
// one line: "<litem> is never ended: 445 items are started while the one
// before is still open". With a count below 2, the finding's own message.
std::string causeMessage(const Finding& finding, int64_t count);

// After the listed occurrences of a finding: how many more there were.
std::string occurrencesNotListedMessage(int64_t count);
// After the listed findings of a rule: how many more there were.
std::string findingsNotListedMessage(int64_t count);
// The second place of a finding (the first start of a tag started twice).
std::string relatedPlaceMessage(const Finding& finding);

}  // namespace icaddlint
