/*
 * Exits with the number in ICADDLINT_STAND_IN_STATUS, 0 when unset; "crash" raises SIGSEGV.
 */
#include <csignal>
#include <cstdlib>
#include <cstring>

int main() {
  const char* status = std::getenv("ICADDLINT_STAND_IN_STATUS");
  if (status == nullptr) return 0;
  if (std::strcmp(status, "crash") == 0) std::raise(SIGSEGV);
  return std::atoi(status);
}
