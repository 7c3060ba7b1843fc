#pragma once

// Joins the JSON reports of the shards of one run (--shard I/N) into the
// report that one run over all the files would have written.

#include "driver/command_line.h"
#include "platform/system.h"

namespace icaddlint {

// The sources of request are the shards' JSON reports; the joined report
// goes to standard output, or to request's report, in request's format. The
// status is the one a single run would have given.
int mergeShardReports(const Request& request, System& system);

}  // namespace icaddlint
