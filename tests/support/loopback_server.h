// The servers that tests and the benchmark run the sensor and Snap7 against (tools/plc-sim,
// tools/s7-peer): a child process that writes its first line once it listens on its loopback
// address, stopped when this object ends.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace szl::test {

class LoopbackServer {
 public:
  // Starts argv (argv[0] the program's path) and waits up to 10 s for its ready line.
  explicit LoopbackServer(const std::vector<std::string>& argv);

  bool Running() const { return process_.Running(); }
  // What the program wrote to standard error when it did not get ready, such as
  // "s7-peer: cannot listen on 127.1.2.3:102: Address already in use".
  const std::string& Error() const { return error_; }
  // "<program> could not listen: " and the error: why a test is skipped where the machine does
  // not let it listen on port 102.
  std::string SkipReason() const;
  // Sends SIGTERM and waits; the server's exit code, or -1 after a signal or a kill.
  int Stop() { return process_.Stop(); }

 private:
  std::string program_;
  std::string error_;
  BackgroundProcess process_;
};

}  // namespace szl::test
