#include "posix/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace icaddlint {

namespace {

// A run of one file has at most four scratch files at once, and a run of
// many has that for each file in flight. The names are short and copied
// into the slot, so the handler reads nothing that is freed.
constexpr int kSlots = 1024;
constexpr std::size_t kNameRoom = 64;
struct Slot {
  volatile sig_atomic_t used;
  int directoryFd;
  char name[kNameRoom];
};
Slot slots[kSlots];
// Writers of the slots hold it; so does the watch from an interrupt to the end.
std::mutex registry;

void removeRegisteredFiles() {
  for (Slot& slot : slots)
    if (slot.used) ::unlinkat(slot.directoryFd, slot.name, 0);
}

// With one thread: the signal arrives only outside the registry's writers,
// which hold it back.
void removeScratchFilesAndDie(int signalNumber) {
  removeRegisteredFiles();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// The signals whose default ends the process and that come from outside:
// each ends it the same way, once the scratch files are gone. Faults
// (SIGSEGV and the like) are left to their default, and SIGPIPE and SIGXFSZ
// are ignored from the start, so their errors end the writes instead.
sigset_t watched;
// The one the watch below wakes itself with, or 0 when none is watched.
int firstWatched = 0;

void watchIfDefault(int signalNumber) {
  struct sigaction previous;
  // One ignored at start stays ignored (nohup, a background job of a
  // script), and one a runtime handles before main stays its own.
  if (::sigaction(signalNumber, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
      previous.sa_handler != SIG_DFL)
    return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removeScratchFilesAndDie;
  sigemptyset(&action.sa_mask);
  if (::sigaction(signalNumber, &action, nullptr) != 0) return;
  sigaddset(&watched, signalNumber);
  if (firstWatched == 0) firstWatched = signalNumber;
}

}  // namespace

InterruptsHeld::InterruptsHeld() { ::pthread_sigmask(SIG_BLOCK, &watched, &previous_); }

InterruptsHeld::~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

ScratchRegistryLock::ScratchRegistryLock() { registry.lock(); }
ScratchRegistryLock::~ScratchRegistryLock() { registry.unlock(); }

void installInterruptCleanup() {
  sigemptyset(&watched);
  for (int signalNumber :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
    watchIfDefault(signalNumber);
#ifdef SIGPOLL
  watchIfDefault(SIGPOLL);
#endif
#ifdef SIGPWR
  watchIfDefault(SIGPWR);
#endif
#ifdef SIGSTKFLT
  watchIfDefault(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) watchIfDefault(signalNumber);
#endif
}

bool registerScratchFile(int directoryFd, const std::string& name) {
  if (name.size() >= kNameRoom) return false;
  for (Slot& slot : slots) {
    if (slot.used) continue;
    slot.directoryFd = directoryFd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return true;
  }
  return false;
}

void unregisterScratchFile(int directoryFd, const std::string& name) {
  for (Slot& slot : slots)
    if (slot.used && slot.directoryFd == directoryFd && name == slot.name) slot.used = 0;
}

struct InterruptWatch::State {
  sigset_t previous;
  std::atomic<bool> stopping{false};
  std::thread watcher;
};

InterruptWatch::InterruptWatch() : state_(new State) {
  sigset_t interrupts = watched;
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &state_->previous);
  // Nothing to wait for: a signal that was ignored at start stays so.
  if (firstWatched == 0) return;
  State* state = state_;
  // With no room for the watcher (a process near its memory limit), the
  // signals stay with their handlers, which clean up as well.
  try {
    state_->watcher = std::thread([state, interrupts] {
      for (;;) {
        siginfo_t info;
        int signalNumber = ::sigwaitinfo(&interrupts, &info);
        if (signalNumber < 0) continue;
        // The watch's own wake-up at the end of the work (the C library
        // reports a thread's signal as sent by a process, so the sender tells).
        if (state->stopping.load() && info.si_pid == ::getpid()) return;
        registry.lock();  // kept: nothing is made or renamed from now on
        removeRegisteredFiles();
        std::signal(signalNumber, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signalNumber);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        std::raise(signalNumber);
        ::_exit(128 + signalNumber);
      }
    });
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  if (state_->watcher.joinable()) {
    state_->stopping.store(true);
    ::pthread_kill(state_->watcher.native_handle(), firstWatched);
    state_->watcher.join();
  }
  ::pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
  delete state_;
}

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace icaddlint
