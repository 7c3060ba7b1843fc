#pragma once

#include <string>

namespace icaddlint {

// Scratch files are removed when the process is interrupted (SIGINT,
// SIGTERM, SIGHUP) before it could remove them itself. Signals belong to the
// whole process, so this is the one piece of process-wide state.
void installInterruptCleanup();
void registerScratchFile(const std::string& path);
void unregisterScratchFile(const std::string& path);

// Standard descriptors that are closed are held by /dev/null opened for
// reading, so that no file the run opens takes their place and writes to a
// closed standard output still fail.
void reserveStandardDescriptors();

}  // namespace icaddlint
