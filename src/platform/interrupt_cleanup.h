#pragma once

#include <signal.h>

#include <string>

namespace icaddlint {

// Scratch files are removed when the process is interrupted (SIGINT,
// SIGTERM, SIGHUP) before it could remove them itself. Signals belong to the
// whole process, so this is the one piece of process-wide state. A scratch
// file is known by its directory's descriptor and its short name, so that a
// long path is never needed.
void installInterruptCleanup();
// Call with interrupts held (InterruptsHeld).
void registerScratchFile(int directoryFd, const std::string& name);
void unregisterScratchFile(int directoryFd, const std::string& name);

// Holds back the interrupting signals for its lifetime, so that a file is
// registered before an interrupt can miss it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Standard descriptors that are closed are held by /dev/null opened for
// reading, so that no file the run opens takes their place and writes to a
// closed standard output still fail.
void reserveStandardDescriptors();

}  // namespace icaddlint
