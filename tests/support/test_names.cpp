#include "test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "s7_peer.h"
#include "sensor_dir.h"

namespace szl::test {

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

std::string LoopbackAddressForCurrentTest(int salt) {
  return LoopbackAddressFor(CurrentTestName(), salt);
}

std::string LoopbackAddressFor(const std::string& name, int salt) {
  size_t h = std::hash<std::string>{}(name + "#" + std::to_string(salt));
  // 127.1-254.0-255.1-254: never 127.0.0.x, which people use by hand.
  return "127." + std::to_string(1 + h % 254) + "." + std::to_string((h >> 8) % 256) + "." +
         std::to_string(1 + (h >> 16) % 254);
}

std::filesystem::path FreshTestDir(const std::filesystem::path& root) {
  std::filesystem::path dir = root / CurrentTestName();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

SensorDir::SensorDir()
    : SensorDir(BuiltProgram("test-dirs/" + CurrentTestName()), BuiltProgram("src/szl-sensor")) {}

S7Peer::S7Peer(std::string address, const std::vector<std::string>& directives)
    : S7Peer(std::move(address), directives,
             BuiltProgram("test-dirs/peer-logs/" + CurrentTestName() + ".log")) {}

}  // namespace szl::test
