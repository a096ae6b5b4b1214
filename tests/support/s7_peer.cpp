#include "s7_peer.h"

#include <filesystem>
#include <sstream>

#include "files.h"

namespace szl::test {

S7Peer::S7Peer(std::string address, const std::vector<std::string>& directives,
               std::string log_path, int seconds)
    : log_path_(std::move(log_path)) {
  std::filesystem::create_directories(std::filesystem::path(log_path_).parent_path());
  std::filesystem::remove(log_path_);
  std::vector<std::string> argv = {BuiltProgram("tools/s7-peer/s7-peer"),
                                   "--address",
                                   address,
                                   "--seconds",
                                   std::to_string(seconds),
                                   "--log",
                                   log_path_};
  argv.insert(argv.end(), directives.begin(), directives.end());
  server_ = std::make_unique<LoopbackServer>(argv);
}

std::string S7Peer::Log() const { return ReadWholeFile(log_path_); }

std::string S7Peer::Requests() const {
  std::istringstream in(Log());
  std::string requests;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, number, kind, id;
    words >> word >> number >> kind >> id;
    if (word != "request") continue;
    if (kind == "szl") kind += " " + id.substr(id.find('=') + 1);
    requests += (requests.empty() ? "" : ", ") + kind;
  }
  return requests;
}

}  // namespace szl::test
