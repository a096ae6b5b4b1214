// A simulated PLC for integration tests: starts tools/plc-sim on a loopback address of the
// current test's own, waits until it listens, and stops it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace szl::test {

// A loopback address (127.x.y.z) derived from the running test's full name, so that tests run
// in parallel (ctest -j) each get a server of their own. `salt` separates several servers of
// one test.
std::string LoopbackAddressForCurrentTest(int salt = 0);

// Path of a built program next to the tests, from the compile-time build directory.
std::string BuiltProgram(const std::string& name);

class PlcSim {
 public:
  // Starts plc-sim on `address`. On failure `skip_reason` says why (for GTEST_SKIP when the
  // machine does not let a test listen on port 102), and Running() is false.
  explicit PlcSim(std::string address);
  bool Running() const { return process_.Running(); }
  const std::string& Address() const { return address_; }
  const std::string& SkipReason() const { return skip_reason_; }
  int Stop() { return process_.Stop(); }

 private:
  std::string address_;
  std::string skip_reason_;
  BackgroundProcess process_;
};

// Gives the test a running plc-sim, or skips it visibly with the reason.
class PlcSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const std::string& Address() const { return sim_->Address(); }
  std::unique_ptr<PlcSim> sim_;
};

}  // namespace szl::test
