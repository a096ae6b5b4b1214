/*
 * Launches the s7-peer tool as a child process that listens on the given address for 120 seconds
 * with the caller's directives, then reads back what it logged. Each test gets its own log file
 * under test-dirs/peer-logs. Log returns the raw text, and Requests reduces its request lines to a
 * comma-separated list of kinds.
 */
#include "s7_peer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/plc_sim.h"

namespace szl::test {

S7Peer::S7Peer(std::string address, const std::vector<std::string>& directives) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  for (char& c : name)
    if (c == '/') c = '_';
  // Slashes in parameterized test names become underscores, so the name stays one path component.
  // Any old log is removed first so a previous run's lines cannot leak into this one.
  log_path_ = BuiltProgram("test-dirs/peer-logs/" + name + ".log");
  std::filesystem::create_directories(std::filesystem::path(log_path_).parent_path());
  std::filesystem::remove(log_path_);
  std::vector<std::string> argv = {BuiltProgram("tools/s7-peer/s7-peer"),
                                   "--address",
                                   address,
                                   "--seconds",
                                   "120",
                                   "--log",
                                   log_path_};
  argv.insert(argv.end(), directives.begin(), directives.end());
  std::string line;
  std::string err;
  // A peer that fails to start within 10 seconds is not an error here; the reason is kept in
  // skip_reason_ so callers can skip instead of fail.
  if (!process_.Start(argv, std::chrono::seconds(10), line, err))
    skip_reason_ = "s7-peer could not listen: " + err;
}

std::string S7Peer::Log() const {
  std::ifstream in(log_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string S7Peer::Requests() const {
  std::istringstream in(Log());
  std::string requests;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, number, kind, id;
    words >> word >> number >> kind >> id;
    if (word != "request") continue;
    // For a line such as "request 3 szl id=0x0012 ..." the kind becomes "szl 0x0012"; other kinds
    // stay single words.
    if (kind == "szl") kind += " " + id.substr(id.find('=') + 1);
    requests += (requests.empty() ? "" : ", ") + kind;
  }
  return requests;
}

}  // namespace szl::test
