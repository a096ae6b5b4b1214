/* szl-measure: runs one program and prints what it cost, as one line on standard output:
 *
 *   STATUS WALL_NS USER_US SYS_US MAXRSS_KIB OUT_BYTES
 *
 * STATUS is the exit code, or 128 + the signal that ended it. Wall time runs from just before
 * the fork to the reaping; CPU time and peak resident memory are the child's own, from wait4.
 * OUT_BYTES is what this launcher read from the child's standard output with -p (0 otherwise).
 *
 * It exists because Linux counts a child's peak memory from the memory of the process that
 * forked it: a child's ru_maxrss is never below its parent's resident size at the fork. This
 * launcher is a small C program (static where the toolchain allows), so that what the benchmark
 * reports is the measured program's own peak, not the driver's.
 *
 *   szl-measure [-d DIR] [-o FILE | -p] [-e FILE] PROGRAM [ARG...]
 *     -d  run in DIR       -o  standard output to FILE       -e  standard error to FILE
 *     -p  standard output a pipe that this launcher reads to its end while the child runs, as
 *         a monitoring server does: each write of the child wakes the reader
 *   (-o and -e default to /dev/null; standard input is /dev/null) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long NowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static long long Micros(struct timeval tv) { return (long long)tv.tv_sec * 1000000LL + tv.tv_usec; }

static int Redirect(const char* path, int fd, int flags) {
  int opened = open(path, flags, 0644);
  if (opened < 0) return -1;
  if (opened != fd) {
    if (dup2(opened, fd) < 0) return -1;
    close(opened);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* dir = NULL;
  const char* out = "/dev/null";
  const char* err = "/dev/null";
  int piped = 0;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][2] == '\0'; i += 2) {
    if (argv[i][1] == 'p') {
      piped = 1;
      --i;
      continue;
    }
    switch (argv[i][1]) {
      case 'd':
        dir = argv[i + 1];
        break;
      case 'o':
        out = argv[i + 1];
        break;
      case 'e':
        err = argv[i + 1];
        break;
      default:
        i = argc;
        break;
    }
  }
  if (i >= argc) {
    fprintf(stderr, "usage: szl-measure [-d DIR] [-o FILE | -p] [-e FILE] PROGRAM [ARG...]\n");
    return 2;
  }
  int fds[2] = {-1, -1};
  if (piped && pipe2(fds, O_CLOEXEC) != 0) {
    perror("szl-measure: pipe");
    return 2;
  }
  const long long start = NowNs();
  pid_t pid = fork();
  if (pid < 0) {
    perror("szl-measure: fork");
    return 2;
  }
  if (pid == 0) {
    const int write_flags = O_WRONLY | O_CREAT | O_TRUNC;
    if ((dir && chdir(dir) != 0) || Redirect("/dev/null", 0, O_RDONLY) != 0 ||
        (piped ? dup2(fds[1], 1) < 0 : Redirect(out, 1, write_flags) != 0) ||
        Redirect(err, 2, write_flags) != 0)
      _exit(125);
    execv(argv[i], argv + i);
    _exit(127);
  }
  long long out_bytes = 0;
  if (piped) {
    close(fds[1]);
    static char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0)
        out_bytes += n;
      else if (errno != EINTR)
        break;
    }
    close(fds[0]);
  }
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("szl-measure: wait4");
    return 2;
  }
  const long long wall = NowNs() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%d %lld %lld %lld %ld %lld\n", code, wall, Micros(usage.ru_utime), Micros(usage.ru_stime),
         usage.ru_maxrss, out_bytes);
  return 0;
}
