// The common ground of unit tests: one run's settings over an in-memory platform, with the fake
// Snap7 reset.
#pragma once

#include <gtest/gtest.h>

#include "base/run_settings.h"
#include "fake_snap7.h"
#include "memory_platform.h"
#include "platform/fault.h"

namespace szl::test {

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() { ResetFake(); }

  // Switches tracing on into an in-memory trace file, as start-up does.
  void TraceInto(const std::string& path = "D:\\Sensors\\Profiler.Trc") {
    settings.TraceFile = sys.CreateText(path);
    trace_path = path;
  }
  const std::string& Trace() { return sys.files[trace_path]; }

  MemoryPlatform sys;
  RunSettings settings{sys};
  std::string trace_path;
};

}  // namespace szl::test
