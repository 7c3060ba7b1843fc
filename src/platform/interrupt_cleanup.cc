#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace icaddlint {

namespace {

// A run has at most three scratch files at once; room for a few more.
constexpr int kSlots = 16;
std::atomic<char*> scratchPaths[kSlots];
std::atomic<int> helperProcess{0};

void removeScratchFilesAndDie(int signalNumber) {
  if (int pid = helperProcess.load(); pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  for (std::atomic<char*>& slot : scratchPaths) {
    if (char* path = slot.load(); path != nullptr) ::unlink(path);
  }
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

void registerScratchFile(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  for (std::atomic<char*>& slot : scratchPaths) {
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return;
  }
  std::free(copy);
}

void unregisterScratchFile(const std::string& path) {
  for (std::atomic<char*>& slot : scratchPaths) {
    char* held = slot.load();
    if (held == nullptr || path != held) continue;
    if (slot.compare_exchange_strong(held, nullptr)) std::free(held);
  }
}

void registerHelperProcess(int pid) { helperProcess.store(pid); }

void unregisterHelperProcess() { helperProcess.store(0); }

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
