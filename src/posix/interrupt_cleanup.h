#pragma once

// The removal of scratch files when a signal ends the process.

#include <signal.h>

#include <string>

namespace icaddlint {

// Scratch files are removed when the process is interrupted (SIGINT,
// SIGTERM, SIGHUP, and every other signal from outside whose default ends
// it) before it could remove them itself; a signal ignored at start (as
// nohup leaves SIGHUP) stays ignored. Signals belong to the whole process,
// so this is the one piece of process-wide state. A scratch file is known
// by its directory's descriptor and its short name, so that a long path is
// never needed.
void installInterruptCleanup();
// Call with interrupts held (InterruptsHeld) and the registry locked
// (ScratchRegistryLock) across the creation or removal of the file, so that
// no interrupt, on any thread, misses it. False when the registry is full:
// the file is then not to be made.
bool registerScratchFile(int directoryFd, const std::string& name);
void unregisterScratchFile(int directoryFd, const std::string& name);

// Holds back the interrupting signals on the calling thread for its
// lifetime, so that a file is registered before an interrupt can miss it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Holds the registry of scratch files for its lifetime. Once an interrupt
// is being handled by the watch below, it is never given again: no thread
// then makes, renames or removes a scratch file before the process ends.
class ScratchRegistryLock {
 public:
  ScratchRegistryLock();
  ~ScratchRegistryLock();
  ScratchRegistryLock(const ScratchRegistryLock&) = delete;
  ScratchRegistryLock& operator=(const ScratchRegistryLock&) = delete;
};

// While threads work: the interrupting signals are held on the calling
// thread (and so on every thread it starts), and one thread of the watch
// waits for them, removes every registered scratch file and ends the
// process as the signal would have. Make it before starting the threads.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  struct State;
  State* state_;
};

// Standard descriptors that are closed are held by /dev/null opened for
// reading, so that no file the run opens takes their place and writes to a
// closed standard output still fail.
void reserveStandardDescriptors();

}  // namespace icaddlint
