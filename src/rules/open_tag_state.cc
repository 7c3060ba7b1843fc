/*
 * Starts each zone unheld; the other members have initialisers in the class.
 */
#include "rules/open_tag_state.h"

#include <algorithm>
#include <iterator>

namespace icaddlint {

OpenTagState::OpenTagState() { std::fill(std::begin(zoneHolder_), std::end(zoneHolder_), kNoTag); }

}  // namespace icaddlint
