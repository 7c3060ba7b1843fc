#include <csignal>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/interrupt_cleanup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  // A closed pipe shows as a write error, so the run can end quietly.
  std::signal(SIGPIPE, SIG_IGN);
  icaddlint::reserveStandardDescriptors();
  icaddlint::installInterruptCleanup();
  std::vector<std::string> args(argv, argv + argc);
  auto system = icaddlint::makePosixSystem(icaddlint::currentProgramDirectory());
  return icaddlint::runIcaddlint(args, *system);
}
