// The whole process over the in-memory platform and the fake Snap7: how the run's output
// reaches standard output, in how many writes, and where it stands beside pauses and faults.
#include "run/process.h"

#include <gtest/gtest.h>

#include "support/fake_snap7.h"
#include "support/memory_platform.h"

namespace szl::test {
namespace {

using Calls = std::vector<std::string>;

const std::string kTrace = "D:\\Sensors\\Profiler.Trc";
const std::string kOpened = "\r\n<Prtg>\r\n";
const std::string kChannel =
    "\r\n<Result><Channel>S0.17: Modul Identification</Channel>\r\n<Unit>Custom</Unit>\r\n"
    "<CustomUnit>Bytes</CustomUnit>\r\n<Value>16</Value></Result>\r\n";
const std::string kClosed =
    "\r\n<Text>(SPS) Press: SZL-Listing / Group=0</Text>\r\n\r\n</Prtg>\r\n\r\n";

class Process : public ::testing::Test {
 protected:
  Process() {
    ResetFake();
    Fake().list_ids = {0x0011};
    sys.InstallIn(sys.current_dir);
    sys.files["D:\\Sensors\\P.Prf"] =
        "IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press\r\n";
    sys.args = {"P.Prf", "Profiler.Prf"};
  }
  MemoryPlatform sys;
};

TEST_F(Process, WholeOutputOfARunIsOneWrite) {
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.calls, Calls{"out:" + kOpened + kChannel + kClosed});
}

TEST_F(Process, OutputBeforeEachPauseIsWrittenBeforeIt) {
  Fake().connected_answers = {false};
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.calls, (Calls{"out:" + kOpened, "pause:2000", "out:" + kChannel + kClosed}));

  sys.calls.clear();
  sys.uncreatable.insert(kTrace);
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.calls, (Calls{"out:* Trace-File failed...\r\n", "pause:1000"}));
}

TEST_F(Process, FaultLineFollowsTheOutputWrittenBeforeTheFault) {
  struct TCase {
    std::string name;
    int trace_lines;  // -1: no limit
    bool stdout_fails;
    Calls expected;
  };
  const std::string trace_fault = "err:szl-sensor: cannot write trace: disk full\n";
  // Five trace lines come before the connection's result line, the output's first line before
  // the connection.
  for (const auto& c : std::vector<TCase>{
           {"trace fault", 5, false, {"out:" + kOpened, trace_fault}},
           {"trace fault, output gone too", 5, true, {"out:" + kOpened, trace_fault}},
           {"output gone",
            -1,
            true,
            {"out:" + kOpened + kChannel + kClosed,
             "err:szl-sensor: cannot write standard output: broken pipe\n"}},
       }) {
    sys.calls.clear();
    sys.line_limits.clear();
    if (c.trace_lines >= 0) sys.line_limits[kTrace] = c.trace_lines;
    sys.fail_stdout = c.stdout_fails;
    EXPECT_EQ(RunProcess(sys), 1) << c.name;
    EXPECT_EQ(sys.calls, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace szl::test
