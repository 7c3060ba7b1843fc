/* bench_bareloop FILE: the floor for any program that looks at every byte of
 * FILE once: read it in 64 KiB blocks and add up one table entry per byte.
 * The sum is printed so that the loop cannot be optimised away. */

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "byte_classes.h"

enum { kBlockSize = 64 * 1024 };

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench_bareloop FILE\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) {
    fprintf(stderr, "bench_bareloop: cannot open %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  unsigned char classes[256];
  fillClasses(classes);
  unsigned char block[kBlockSize];
  uint64_t sum = 0;
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0) {
    for (size_t i = 0; i < n; ++i) sum += classes[block[i]];
  }
  int failed = ferror(in);
  fclose(in);
  if (failed) {
    fprintf(stderr, "bench_bareloop: read error on %s\n", argv[1]);
    return 1;
  }
  printf("%llu\n", (unsigned long long)sum);
  return 0;
}
