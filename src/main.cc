#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "cli/config.h"
#include "cli/git_ignore.h"
#include "cli/merge.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "posix/interrupt_cleanup.h"
#include "posix/posix_system.h"
#if ICADDLINT_LSP
#include "lsp/language_server.h"
#endif

int main(int argc, char** argv) {
  // A closed pipe and a file-size limit show as write errors, so the run can
  // end with a message and remove its scratch files.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // Memory freed is kept for the next file rather than handed back to the
  // system at once: handing it back from a worker thread's arena makes
  // every thread of the process wait for the others (a TLB shootdown), so a
  // run over many small files got slower with more threads. A run's memory
  // stays a few megabytes per thread all the same.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
  icaddlint::reserveStandardDescriptors();
  icaddlint::installInterruptCleanup();
  try {
    std::vector<std::string> args(argv, argv + argc);
    auto system = icaddlint::makePosixSystem(icaddlint::currentProgramDirectory());
#if ICADDLINT_LSP
    if (icaddlint::isLanguageServerCommandLine(args)) return icaddlint::runLanguageServer(*system);
#endif
    icaddlint::FrontEnds frontEnds;
    frontEnds.merge = icaddlint::mergeShardReports;
    frontEnds.configuration = icaddlint::makeConfigurationFinder;
    frontEnds.ignores = icaddlint::makeGitIgnores;
    return icaddlint::runIcaddlint(args, *system, frontEnds);
  } catch (const std::bad_alloc&) {
    const char message[] = "icaddlint: out of memory; no file was replaced.\n";
    ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    return icaddlint::kExitTrouble;
  }
}
