// A listener that leaves connection requests unanswered, as a firewall that drops them does, for
// the tests of a connect that must not wait for the operating system to give up.
#pragma once

#include <string>

namespace szl::test {

// A TCP listener on port 102 of `address` that never accepts and whose accept queue is full: it
// listens with a backlog of 0 and one connection of its own fills the queue, so that Linux drops
// every further connection request (SYN) unanswered, as a firewall that drops them does.
class FullListener {
 public:
  explicit FullListener(const std::string& address);
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  ~FullListener();

  bool Listening() const { return error_.empty(); }
  const std::string& SkipReason() const { return error_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  std::string error_;
};

}  // namespace szl::test
