#include "plc_sim.h"

namespace szl::test {

PlcSim::PlcSim(std::string address)
    : address_(std::move(address)),
      server_({BuiltProgram("tools/plc-sim/plc-sim"), "--address", address_}) {}

void PlcSimTest::SetUp() {
  sim_ = std::make_unique<PlcSim>(LoopbackAddressForCurrentTest());
  if (!sim_->Running()) GTEST_SKIP() << sim_->SkipReason();
}

}  // namespace szl::test
