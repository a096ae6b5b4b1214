#include "test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace szl::test {

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

std::string LoopbackAddressForCurrentTest(int salt) {
  size_t h = std::hash<std::string>{}(CurrentTestName() + "#" + std::to_string(salt));
  // 127.1-254.0-255.1-254: never 127.0.0.x, which people use by hand.
  return "127." + std::to_string(1 + h % 254) + "." + std::to_string((h >> 8) % 256) + "." +
         std::to_string(1 + (h >> 16) % 254);
}

std::string BuiltProgram(const std::string& name) {
  return std::string(SZL_BUILD_DIR) + "/" + name;
}

}  // namespace szl::test
