// Runs a program as a child process and collects what it wrote, for the tests that exercise the
// real executables (szl-sensor, plc-sim) from the outside.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace szl::test {

struct ProcessResult {
  int exit_code = -1;      // the child's exit code; -1 when it was ended by a signal
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timed_out = false;  // it was still running at the deadline and was killed
  std::string out;         // everything it wrote to standard output, byte for byte
  std::string err;         // everything it wrote to standard error
  // With ProcessOptions.record_writes: the bytes of each write to standard output, in order.
  std::vector<std::string> out_writes;
};

struct ProcessOptions {
  std::string working_dir;  // empty: the caller's
  std::chrono::milliseconds timeout{30000};
  // Standard output is a Unix socket that keeps each write a record of its own, instead of a
  // pipe, so that the writes are seen one by one.
  bool record_writes = false;
  // Sends SIGTERM this long after the start (0: never), as a server that gives up on a run does.
  std::chrono::milliseconds terminate_after{0};
};

// argv[0] is the program's path. Standard input is /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// How long `run` took, wall time; its result in `result` where that is given. The bound of a
// test on a run's time is the sensor's own bound plus the time of a run that ends at once
// (`--version`) measured this way beside it, so that a loaded machine's slower start-up, Wine's
// above all, is not taken for the sensor's.
std::chrono::steady_clock::duration WallTimeOf(const std::function<ProcessResult()>& run,
                                               ProcessResult* result = nullptr);

// A child that keeps running in the background, such as a server; killed when this object ends.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess();

  // Starts argv and waits until its standard output holds a whole first line, the line given
  // back in `first_line`. False when the child ended or the time ran out first; `err` then holds
  // what it wrote to standard error.
  bool Start(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
             std::string& first_line, std::string& err);
  // Sends SIGTERM and waits for the child; its exit code, or -1 after a signal or a kill.
  int Stop();
  bool Running() const { return pid_ > 0; }

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

}  // namespace szl::test
