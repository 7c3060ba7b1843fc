#pragma once

#include <signal.h>

#include <string>

namespace icaddlint {

// Scratch files are removed when the process is interrupted (SIGINT,
// SIGTERM, SIGHUP) before it could remove them itself. Signals belong to the
// whole process, so this is the one piece of process-wide state.
void installInterruptCleanup();
void registerScratchFile(const std::string& path);
void unregisterScratchFile(const std::string& path);
// A helper program the run waits for is ended first, so that it cannot
// write a scratch file again after it was removed.
void registerHelperProcess(int pid);
void unregisterHelperProcess();

// Holds back the interrupting signals for its lifetime, so that a file or
// program is registered before an interrupt can miss it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  // The signal mask from before, for a child to start with.
  const sigset_t& previousMask() const { return previous_; }

 private:
  sigset_t previous_;
};

// Standard descriptors that are closed are held by /dev/null opened for
// reading, so that no file the run opens takes their place and writes to a
// closed standard output still fail.
void reserveStandardDescriptors();

}  // namespace icaddlint
