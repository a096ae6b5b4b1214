// The common ground of unit tests: one run's record over an in-memory platform, with the fake
// Snap7 reset. GoogleTest makes a new fixture for every test and for every case of a
// parameterised one, so each case starts from a fresh record, platform and library.
#pragma once

#include <gtest/gtest.h>

#include "base/run_settings.h"
#include "expected_trace.h"
#include "fake_snap7.h"
#include "memory_platform.h"
#include "platform/fault.h"
#include "plc/snap7.h"

namespace szl::test {

class RunFixture : public ::testing::Test {
 protected:
  // The fake's calls that take time move this platform's clock on.
  RunFixture() {
    ResetFake();
    Fake().elapsed_ms = &sys.elapsed_ms;
  }

  // Switches tracing on into an in-memory trace file, as start-up does.
  void TraceInto(const std::string& path = "D:\\Sensors\\Profiler.Trc") {
    settings.TraceFile = sys.CreateText(path);
    trace_path = path;
  }
  // The trace file as it stands, and with the convention of expected_trace.h for its stamps.
  const std::string& RawTrace() { return sys.files[trace_path]; }
  std::string Trace() { return WithoutTimeStamps(RawTrace()); }

  MemoryPlatform sys;
  RunSettings settings{sys};
  std::string trace_path;
};

// A run that holds its client, as the run sequence does once start-up is done. The library
// calls recorded start after the client's creation: they are those of the step under test.
class ClientFixture : public RunFixture {
 protected:
  ClientFixture() { Fake().calls.clear(); }

  TS7Client client;
};

}  // namespace szl::test
