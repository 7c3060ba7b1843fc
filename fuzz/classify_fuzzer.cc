// The format recogniser's classifier on the input as a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "recognise/classify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  icaddlint::autorec::MemoryProbe file(std::span<const unsigned char>(data, size));
  int format = static_cast<int>(icaddlint::autorec::classifyFormat(file));
  // The program exits with four times the number, so it must fit a status.
  bool fits = format >= 0 && format <= 63;
  if (!fits || static_cast<int>(icaddlint::autorec::classifyFormat(file)) != format) {
    std::fprintf(stderr, "classify_fuzzer: format %d, or not the same twice\n", format);
    std::abort();
  }
  return 0;
}
