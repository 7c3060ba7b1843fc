// autorec FILE: classifies FILE by its content and exits with four times
// the format number. A file that cannot be read, and a wrong command line,
// give 0, which lets the checker go on and report the problem itself.

#include <cstdio>

#include "recognise/classify.h"
#include "recognise/fd_probe.h"

int main(int argc, char** argv) {
  using icaddlint::autorec::FdProbe;
  if (argc != 2) {
    std::fputs("usage: autorec FILE\n", stderr);
    return 0;
  }
  const std::unique_ptr<FdProbe> file = FdProbe::open(argv[1]);
  if (!file) return 0;
  return 4 * static_cast<int>(icaddlint::autorec::classifyFormat(*file));
}
