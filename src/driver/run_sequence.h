#pragma once

#include <cstdint>

#include "check/second_pass.h"
#include "driver/first_pass.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint {

// The two reading passes of a run. Tests put plain ones in their place to
// show that the fast ones give the same result.
struct Passes {
  void (*firstPass)(Run&);
  void (*secondPass)(Run&);
};
inline constexpr Passes kPasses{runFirstPass, runSecondPass};

// The report (and in a fix run the repaired copy, target not null) of one
// source: the passes and every section. Gives back the error count.
int32_t runCheckOrFix(RunOptions options, InputSource& source, OutputStream& report,
                      OutputStream* target, const Passes& passes = kPasses);

}  // namespace icaddlint
