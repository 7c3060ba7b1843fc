#pragma once

// The modern command line over many sources: files, standard input and
// folders, checked or fixed on several threads, the output in their order.

#include "driver/command_line.h"
#include "driver/configuration.h"
#include "platform/system.h"

namespace icaddlint {

// A run of the modern command line over its sources: files, standard
// input and folders, checked or fixed on up to request.jobs threads, the
// output in the order the sources were given. Gives back the highest of
// the files' exit statuses.
// With configurations, each source's configuration file applies beneath
// the command line's options.
// Walks leave out what ignores says.
int runBatch(const Request& request, System& system, ConfigurationFinder* configurations = nullptr,
             IgnoredFiles* ignores = nullptr);

}  // namespace icaddlint
