#include "plc_sim_fixture.h"

#include "test_names.h"

namespace szl::test {

void PlcSimTest::SetUp() {
  sim_ = std::make_unique<PlcSim>(LoopbackAddressForCurrentTest());
  if (!sim_->Running()) GTEST_SKIP() << sim_->SkipReason();
}

}  // namespace szl::test
