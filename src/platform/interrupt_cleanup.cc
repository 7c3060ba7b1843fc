#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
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

void removeScratchFilesAndDie(int signalNumber) {
  for (std::atomic<char*>& slot : scratchPaths) {
    if (char* path = slot.load(); path != nullptr) ::unlink(path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void installInterruptCleanup() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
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
