// A network of a test's own: the calling thread moves into a new network namespace holding
// nothing but loopback, brought up, so that every process it starts from then on (servers, the
// sensor, Wine's server) lives there; optionally one whose stack ignores ping, as a firewall
// that drops ICMP echo requests. The thread moves back when the object ends.
//
// Making a network namespace needs root (CAP_SYS_ADMIN, also that of the user namespace that
// tests/support/in-netns.sh makes); where it cannot be made, Made() is false and SkipReason()
// says why.
#pragma once

#include <string>

namespace szl::test {

class NetworkNamespace {
 public:
  explicit NetworkNamespace(bool drop_ping);
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;
  ~NetworkNamespace();

  bool Made() const { return error_.empty(); }
  const std::string& SkipReason() const { return error_; }

 private:
  int former_ = -1;  // the namespace the thread came from
  std::string error_;
};

}  // namespace szl::test
