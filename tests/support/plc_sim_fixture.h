// The fixture of the tests against a simulated PLC: plc-sim on a loopback address of the test's
// own, started before the test and stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plc_sim.h"

namespace szl::test {

// Gives the test a running plc-sim, or skips it visibly with the reason.
class PlcSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const std::string& Address() const { return sim_->Address(); }
  std::unique_ptr<PlcSim> sim_;
};

}  // namespace szl::test
