// A simulated PLC for integration tests: starts tools/plc-sim on a loopback address, waits
// until it listens, and stops it when it ends.
#pragma once

#include <string>

#include "files.h"
#include "loopback_server.h"
#include "process.h"

namespace szl::test {

class PlcSim {
 public:
  // Starts plc-sim on `address`. On failure Running() is false and SkipReason() says why (for
  // GTEST_SKIP when the machine does not let a test listen on port 102).
  explicit PlcSim(std::string address);
  bool Running() const { return server_.Running(); }
  const std::string& Address() const { return address_; }
  std::string SkipReason() const { return server_.SkipReason(); }
  int Stop() { return server_.Stop(); }

 private:
  std::string address_;
  LoopbackServer server_;
};

}  // namespace szl::test
