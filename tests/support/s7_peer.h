// The scripted S7 peer (tools/s7-peer) for a test: started on a loopback address with the test's
// scenario, its log kept in the build tree, stopped when the test ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loopback_server.h"

namespace szl::test {

class S7Peer {
 public:
  // Starts s7-peer on `address` with these directives. On failure Running() is false and
  // SkipReason() says why (for GTEST_SKIP where the machine does not let a test listen on
  // port 102).
  // Its log is the running test's own (defined with the helpers that take the test's name,
  // test_names.cpp).
  S7Peer(std::string address, const std::vector<std::string>& directives);
  // The same with its log at `log_path`, made anew, for `seconds` (a test's 120 by default; a
  // peer that serves a whole suite lives longer).
  S7Peer(std::string address, const std::vector<std::string>& directives, std::string log_path,
         int seconds = 120);
  bool Running() const { return server_->Running(); }
  std::string SkipReason() const { return server_->SkipReason(); }
  int Stop() { return server_->Stop(); }

  // The requests the peer received so far, one word each ("connect", "negotiate", "clock",
  // "szl 0x0011", "next"), joined by ", ".
  std::string Requests() const;
  std::string Log() const;

 private:
  std::string log_path_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace szl::test
