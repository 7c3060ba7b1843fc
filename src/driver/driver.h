#pragma once

// The run of one request: the classic command line, or the modern one over one
// source, from the rule files to the report and the exit status.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/configuration.h"
#include "driver/options.h"
#include "driver/run_sequence.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "platform/system.h"

namespace icaddlint {

// Exit statuses of a run.
inline constexpr int kExitClean = 0;        // nothing reported
inline constexpr int kExitErrorsFound = 1;  // the report counts errors
inline constexpr int kExitTrouble = 2;      // the run could not be done

// Front ends that stand beside the core with libraries of their own (a
// JSON reader): the program gives them, and a request for one that is not
// given is refused.
struct FrontEnds {
  int (*merge)(const Request& request, System& system) = nullptr;
  // The reader of configuration files (--config names one, else each
  // source's is found).
  std::unique_ptr<ConfigurationFinder> (*configuration)(System& system,
                                                        std::optional<std::string> file) = nullptr;
  // What version control ignores, left out of walks unless --no-ignore.
  std::unique_ptr<IgnoredFiles> (*ignores)(System& system) = nullptr;
};

// One whole run of the tool for the command line args (args[0] is the
// program's name as invoked).
int runIcaddlint(const std::vector<std::string>& args, System& system, const FrontEnds& frontEnds = {});

}  // namespace icaddlint
