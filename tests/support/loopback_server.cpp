#include "loopback_server.h"

#include <chrono>
#include <filesystem>

namespace szl::test {

LoopbackServer::LoopbackServer(const std::vector<std::string>& argv)
    : program_(std::filesystem::path(argv.at(0)).filename().string()) {
  std::string ready_line;
  process_.Start(argv, std::chrono::seconds(10), ready_line, error_);
}

std::string LoopbackServer::SkipReason() const { return program_ + " could not listen: " + error_; }

}  // namespace szl::test
