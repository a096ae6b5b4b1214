// A base directory for process-level tests and the benchmark: a fresh directory holding the
// built szl-sensor (the sensor accepts a directory as its base directory when it is installed
// there), with helpers to write profiles, run the sensor in it and read what it left behind.
#pragma once

#include <string>
#include <vector>

#include "expected_output.h"  // what a run's output is compared with
#include "expected_trace.h"   // and its trace
#include "process.h"
#include "test_names.h"

namespace szl::test {

class SensorDir {
 public:
  // The running test's own directory in the build tree, with the build's szl-sensor (defined
  // with the helpers that take the test's name, test_names.cpp).
  SensorDir();
  // Removes any earlier directory at `path`, then makes it anew with a link to `sensor`.
  SensorDir(std::string path, const std::string& sensor);
  SensorDir(const SensorDir&) = delete;
  SensorDir& operator=(const SensorDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Runs szl-sensor with these arguments, the directory as its current directory.
  ProcessResult Run(const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // The same with further options; their working directory is this one.
  ProcessResult Run(const std::vector<std::string>& args, ProcessOptions options) const;

 private:
  std::string path_;
};

// A profile for an S7 CPU at `address`, rack 0, slot 2, with CR LF line ends and any extra lines.
std::string S7Profile(const std::string& address, const std::vector<std::string>& extra = {});

}  // namespace szl::test
