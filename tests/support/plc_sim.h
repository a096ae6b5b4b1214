// A simulated PLC for integration tests: starts tools/plc-sim on a loopback address of the
// current test's own, waits until it listens, and stops it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loopback_server.h"
#include "process.h"
#include "test_names.h"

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

// Gives the test a running plc-sim, or skips it visibly with the reason.
class PlcSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const std::string& Address() const { return sim_->Address(); }
  std::unique_ptr<PlcSim> sim_;
};

}  // namespace szl::test
