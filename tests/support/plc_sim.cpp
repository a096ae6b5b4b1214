#include "plc_sim.h"

#include <functional>

namespace szl::test {

std::string LoopbackAddressForCurrentTest(int salt) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  size_t h = std::hash<std::string>{}(name + "#" + std::to_string(salt));
  // 127.1-254.0-255.1-254: never 127.0.0.x, which people use by hand.
  return "127." + std::to_string(1 + h % 254) + "." + std::to_string((h >> 8) % 256) + "." +
         std::to_string(1 + (h >> 16) % 254);
}

std::string BuiltProgram(const std::string& name) {
  return std::string(SZL_BUILD_DIR) + "/" + name;
}

PlcSim::PlcSim(std::string address) : address_(std::move(address)) {
  std::string line;
  std::string err;
  if (!process_.Start({BuiltProgram("tools/plc-sim/plc-sim"), "--address", address_},
                      std::chrono::seconds(10), line, err)) {
    skip_reason_ = "plc-sim could not listen: " + err;
  }
}

void PlcSimTest::SetUp() {
  sim_ = std::make_unique<PlcSim>(LoopbackAddressForCurrentTest());
  if (!sim_->Running()) GTEST_SKIP() << sim_->SkipReason();
}

}  // namespace szl::test
