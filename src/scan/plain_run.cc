/*
 * Fails the build if a plain run could swallow a reported or markup character.
 */
#include "scan/plain_run.h"

#include "findings/char_stats.h"

namespace icaddlint {

namespace {

// Tests one way only: further special bytes are allowed.
constexpr bool specialBytesCoverTheReportedOnes() {
  for (int c = 0; c < 256; ++c)
    if ((CharStats::isReportedCharacter(c) || c == '<' || c == '>' || c == '&') && !isSpecialByte(c))
      return false;
  return true;
}
static_assert(specialBytesCoverTheReportedOnes());

}  // namespace

}  // namespace icaddlint
