/* A preload library for the benchmark: counts the TCP connects and sends of the program it is
 * loaded into and writes "CONNECTS SENDS" to the file named by SZL_COUNT_SENDS at exit. Snap7's
 * client sends one request and waits for its answer before the next, and its disconnect sends
 * nothing, so the two numbers are the round trips that a run cannot do without. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

static unsigned long g_connects;
static unsigned long g_sends;

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static int (*real)(int, const struct sockaddr*, socklen_t);
  if (!real) real = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  ++g_connects;
  return real(fd, address, length);
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
  static ssize_t (*real)(int, const void*, size_t, int);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
  ++g_sends;
  return real(fd, data, size, flags);
}

__attribute__((destructor)) static void Report(void) {
  const char* path = getenv("SZL_COUNT_SENDS");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "%lu %lu\n", g_connects, g_sends);
  fclose(f);
}
