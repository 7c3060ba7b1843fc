/*
 * Keeps a fixed table of scratch files for a signal handler to unlink, and lets callers hold the
 * signals back while the table changes. Registering fills a free slot and unregistering releases
 * it. Apart from that, closed standard descriptors can be filled.
 */
#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace icaddlint {

namespace {

// A run has at most four scratch files at once; room for a few more. The
// names are short and copied into the slot, so the handler reads nothing
// that is freed.
constexpr int kSlots = 16;
constexpr std::size_t kNameRoom = 64;
struct Slot {
  volatile sig_atomic_t used;
  int directoryFd;
  char name[kNameRoom];
};
Slot slots[kSlots];

void removeScratchFilesAndDie(int signalNumber) {
  for (Slot& slot : slots)
    if (slot.used) ::unlinkat(slot.directoryFd, slot.name, 0);
  // The signal is blocked while its handler runs, so the raised one is delivered on return and
  // ends the process by the default action.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

InterruptsHeld::InterruptsHeld() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int signalNumber : kInterrupts) sigaddset(&interrupts, signalNumber);
  ::sigprocmask(SIG_BLOCK, &interrupts, &previous_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void installInterruptCleanup() {
  for (int signalNumber : kInterrupts) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeScratchFilesAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void registerScratchFile(int directoryFd, const std::string& name) {
  // The longest name that fits is 63 bytes plus its terminator; a longer one is not registered.
  if (name.size() >= kNameRoom) return;
  for (Slot& slot : slots) {
    if (slot.used) continue;
    slot.directoryFd = directoryFd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    // Set last, since the handler uses the descriptor and name of a slot marked used.
    slot.used = 1;
    return;
  }
}

void unregisterScratchFile(int directoryFd, const std::string& name) {
  for (Slot& slot : slots)
    if (slot.used && slot.directoryFd == directoryFd && name == slot.name) slot.used = 0;
}

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    // open takes the lowest free number, which is usually fd itself as the loop goes upwards.
    int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace icaddlint
