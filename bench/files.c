/* bench_files read JOBS DIR
 * bench_files copy JOBS DIR OUTDIR
 *
 * The floors of a run over many small files, on JOBS threads that take the
 * files of DIR in turn. "read" opens each regular file, reads it whole in
 * 64 KiB blocks and adds up one table entry per byte, as bench_bareloop
 * does for one file: what the machine gives for the reading alone, and how
 * far that gains from more threads. "copy" does the same and writes each
 * file's bytes to a new file of its name in OUTDIR (made if missing), made
 * unnamed and then linked under its name, as icaddlint makes a new file:
 * the floor of a fix of every file into a new folder. The sum of the
 * lookups is printed so that the loop cannot be optimised away. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_classes.h"

enum { kBlockSize = 64 * 1024, kMaxJobs = 256 };

static unsigned char classes[256];
static char** names;
static size_t count;
static int sourceFolder = -1, outputFolder = -1;
static size_t next; /* the next file to take, shared by the threads */
static pthread_mutex_t nextLock = PTHREAD_MUTEX_INITIALIZER;

static void fail(const char* what, const char* name) {
  fprintf(stderr, "bench_files: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

/* Several files a take, so that the shared counter is not what is timed. */
static int take(size_t* first, size_t* last) {
  pthread_mutex_lock(&nextLock);
  *first = next;
  next = next + 8 < count ? next + 8 : count;
  *last = next;
  pthread_mutex_unlock(&nextLock);
  return *first < *last;
}

static void* work(void* result) {
  unsigned char* block = malloc(kBlockSize);
  if (block == NULL) fail("out of memory for", "a block");
  uint64_t sum = 0;
  size_t first, last;
  while (take(&first, &last)) {
    for (size_t i = first; i < last; ++i) {
      int in = openat(sourceFolder, names[i], O_RDONLY | O_CLOEXEC);
      if (in < 0) fail("cannot open", names[i]);
      int out = -1;
      if (outputFolder >= 0 && (out = openat(outputFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)) < 0)
        fail("cannot make a file for", names[i]);
      ssize_t n;
      while ((n = read(in, block, kBlockSize)) > 0) {
        for (ssize_t k = 0; k < n; ++k) sum += classes[block[k]];
        if (out >= 0 && write(out, block, (size_t)n) != n) fail("cannot write the copy of", names[i]);
      }
      if (n < 0) fail("cannot read", names[i]);
      close(in);
      if (out >= 0) {
        if (linkat(out, "", outputFolder, names[i], AT_EMPTY_PATH) != 0)
          fail("cannot link the copy of", names[i]);
        close(out);
      }
    }
  }
  free(block);
  *(uint64_t*)result = sum;
  return NULL;
}

static int byName(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

int main(int argc, char** argv) {
  int copy = argc == 5 && strcmp(argv[1], "copy") == 0;
  if (!copy && !(argc == 4 && strcmp(argv[1], "read") == 0)) {
    fprintf(stderr, "usage: bench_files read JOBS DIR\n       bench_files copy JOBS DIR OUTDIR\n");
    return 2;
  }
  int jobs = atoi(argv[2]);
  if (jobs < 1 || jobs > kMaxJobs) {
    fprintf(stderr, "bench_files: JOBS must be 1 to %d\n", kMaxJobs);
    return 2;
  }
  fillClasses(classes);
  DIR* folder = opendir(argv[3]);
  if (folder == NULL) fail("cannot open the folder", argv[3]);
  size_t room = 0;
  for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
    if (entry->d_type != DT_REG) continue;
    if (count == room) {
      room = room ? room * 2 : 1024;
      names = realloc(names, room * sizeof *names);
      if (names == NULL) fail("out of memory for", argv[3]);
    }
    if ((names[count++] = strdup(entry->d_name)) == NULL) fail("out of memory for", argv[3]);
  }
  qsort(names, count, sizeof *names, byName);
  sourceFolder = dirfd(folder);
  if (copy) {
    if (mkdir(argv[4], 0755) != 0 && errno != EEXIST) fail("cannot make", argv[4]);
    if ((outputFolder = open(argv[4], O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) fail("cannot open", argv[4]);
  }
  pthread_t threads[kMaxJobs];
  uint64_t sums[kMaxJobs];
  for (int j = 1; j < jobs; ++j)
    if (pthread_create(&threads[j], NULL, work, &sums[j]) != 0) fail("cannot start a thread for", argv[3]);
  work(&sums[0]);
  uint64_t sum = sums[0];
  for (int j = 1; j < jobs; ++j) {
    pthread_join(threads[j], NULL);
    sum += sums[j];
  }
  printf("%zu files, %llu\n", count, (unsigned long long)sum);
  closedir(folder);
  return 0;
}
