#include "network_namespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace szl::test {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Empty on success, else why loopback could not be brought up.
std::string BringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemError("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = SystemError("reading the flags of lo");
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = SystemError("bringing lo up");
  }
  ::close(fd);
  return error;
}

// The namespace's own setting: /proc/sys/net shows the namespace of the thread that opens it.
std::string IgnorePing() {
  const char* path = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
  std::ofstream setting(path);
  setting << "1\n";
  setting.close();
  if (!setting) return std::string("cannot set ") + path;
  return {};
}

}  // namespace

NetworkNamespace::NetworkNamespace(bool drop_ping) {
  former_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (former_ < 0) {
    error_ = SystemError("cannot open this thread's network namespace");
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    error_ = SystemError("a network namespace of the test's own needs root (unshare -n)");
    ::close(former_);
    former_ = -1;
    return;
  }
  error_ = BringLoopbackUp();
  if (error_.empty() && drop_ping) error_ = IgnorePing();
  if (!error_.empty()) error_ = "in a network namespace of the test's own, " + error_;
}

NetworkNamespace::~NetworkNamespace() {
  if (former_ < 0) return;
  // Back where the thread came from; the namespace goes with its last process. A thread left
  // behind would run every later test of this process in the wrong network.
  if (::setns(former_, CLONE_NEWNET) != 0) std::abort();
  ::close(former_);
}

}  // namespace szl::test
