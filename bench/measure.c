/* bench_measure RESULT TIMEOUT_S PROGRAM [ARGS...]
 *
 * Starts PROGRAM with ARGS (found on the search path), waits for it and
 * writes one line to the file RESULT:
 *     SECONDS PEAK_RSS_KIB STATUS
 * SECONDS is the wall-clock time from start to end, PEAK_RSS_KIB the peak
 * resident memory of the program, STATUS one of "exit:N", "signal:N",
 * "timeout" (killed after TIMEOUT_S seconds; 0 means no limit) or "nostart".
 * Time and memory include the helper programs it starts and waits for. The
 * program's own output goes to this program's standard streams. */

#define _DEFAULT_SOURCE

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double secondsSince(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* Waits for the end of the child with SIGCHLD blocked, so that no handler and
 * no polling are needed; returns 0 when the limit passed first. */
static int awaitChild(const sigset_t* childSignal, const struct timespec* start, double limit) {
  for (;;) {
    if (limit <= 0) {
      int received = 0;
      if (sigwait(childSignal, &received) == 0) return 1;
      continue;
    }
    double left = limit - secondsSince(start);
    if (left <= 0) return 0;
    struct timespec wait;
    wait.tv_sec = (time_t)left;
    wait.tv_nsec = (long)((left - (double)wait.tv_sec) * 1e9);
    if (sigtimedwait(childSignal, NULL, &wait) >= 0) return 1;
    if (errno == EAGAIN) return 0;
  }
}

static void describeStatus(int status, int finished, char* text, size_t size) {
  if (!finished) snprintf(text, size, "timeout");
  else if (WIFEXITED(status)) snprintf(text, size, "exit:%d", WEXITSTATUS(status));
  else if (WIFSIGNALED(status)) snprintf(text, size, "signal:%d", WTERMSIG(status));
  else snprintf(text, size, "unknown");
}

static int writeResult(const char* path, double seconds, long peakKib, const char* status) {
  FILE* out = fopen(path, "w");
  if (out == NULL) {
    fprintf(stderr, "bench_measure: cannot write %s: %s\n", path, strerror(errno));
    return 1;
  }
  fprintf(out, "%.6f %ld %s\n", seconds, peakKib, status);
  return fclose(out) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: bench_measure RESULT TIMEOUT_S PROGRAM [ARGS...]\n");
    return 2;
  }
  double limit = strtod(argv[2], NULL);
  /* A SIGCHLD ignored by the caller would reap the child before wait4. */
  signal(SIGCHLD, SIG_DFL);
  sigset_t childSignal, previous;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childSignal, &previous);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &previous);
  /* A process group of its own, so that a timeout also ends the helpers the
   * program has started. */
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child;
  int error = posix_spawnp(&child, argv[3], NULL, &attributes, argv + 3, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    fprintf(stderr, "bench_measure: cannot start %s: %s\n", argv[3], strerror(error));
    return writeResult(argv[1], 0, 0, "nostart");
  }

  int finished = awaitChild(&childSignal, &start, limit);
  if (!finished) kill(-child, SIGKILL);
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  double seconds = secondsSince(&start);
  char text[32];
  describeStatus(status, finished, text, sizeof text);
  return writeResult(argv[1], seconds, usage.ru_maxrss, text);
}
