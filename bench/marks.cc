// bench_marks FILE: the floor of a scan that walks from mark to mark as the
// check does (simd/kernels.h) and does no work at a mark: read FILE in
// 64 KiB blocks, classify each a kilobyte at a time into the masks of 64
// bytes the check's walk reads (its special bytes and blanks), and walk
// every set bit of the special bytes, counting the marks and the blanks.
// Its time beside the check's is what the work at the marks (tags, line
// ends, entities, characters above ASCII) costs. The counts are printed so
// that the loop cannot be optimised away.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "simd/kernels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_marks FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "bench_marks: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const auto& kernels = icaddlint::simd::kernels();
  static unsigned char block[64 * 1024];
  uint64_t marks = 0;
  uint64_t blanks = 0;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0) {
      std::fprintf(stderr, "bench_marks: read error on %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    if (got == 0) break;
    const unsigned char* p = block;
    const unsigned char* end = block + got;
    icaddlint::simd::BlockMarks masks[16];
    while (p < end) {
      std::size_t count = kernels.classifyBlocks(p, end, masks, 16);
      for (std::size_t i = 0; i < count; ++i) {
        blanks += static_cast<uint64_t>(masks[i].blanks);
        for (uint64_t stops = masks[i].special; stops != 0; stops &= stops - 1) ++marks;
      }
      p += count * icaddlint::simd::kMarkBlock;
    }
  }
  close(fd);
  std::printf("%llu marks, %llu blanks (%s)\n", static_cast<unsigned long long>(marks),
              static_cast<unsigned long long>(blanks), kernels.name);
  return 0;
}
