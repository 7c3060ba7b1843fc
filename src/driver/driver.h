#pragma once

#include <string>
#include <vector>

#include "check/second_pass.h"
#include "driver/first_pass.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "platform/system.h"

namespace icaddlint {

// Exit statuses of a run.
inline constexpr int kExitClean = 0;        // nothing reported
inline constexpr int kExitErrorsFound = 1;  // the report counts errors
inline constexpr int kExitTrouble = 2;      // the run could not be done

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

// One whole run of the tool for the command line args (args[0] is the
// program's name as invoked).
int runIcaddlint(const std::vector<std::string>& args, System& system);

}  // namespace icaddlint
