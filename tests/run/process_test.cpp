// The whole process over the in-memory platform and the fake Snap7: how the run's output
// reaches standard output, in how many writes, and where it stands beside pauses and faults.
#include "run/process.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/expected_output.h"
#include "support/fake_snap7.h"
#include "support/memory_platform.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

using Calls = std::vector<std::string>;

const std::string kTrace = "D:\\Sensors\\Profiler.Trc";
const std::string kOpened = XmlOpening();
const std::string kChannel = ChannelXml("S0.17: Modul Identification", 16);
const std::string kClosed = SummaryXml("(SPS) Press: SZL-Listing / Group=0") + XmlClosing();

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

TEST_F(Process, OutputBeforeTheRetrysPauseIsWrittenBeforeIt) {
  Fake().connected_answers = {false};
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.calls, (Calls{"out:" + kOpened, "pause:2000", "out:" + kChannel + kClosed}));
}

TEST_F(Process, OutputBeforeTheTraceFilesPauseIsWrittenBeforeIt) {
  sys.uncreatable.insert(kTrace);
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.calls, (Calls{"out:" + TraceFileFailedOutput(), "pause:1000"}));
}

struct TFaultCase {
  std::string name;
  int trace_lines;  // -1: no limit
  bool stdout_fails;
  Calls expected;
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name; }

class FaultLine : public Process, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(FaultLine, FollowsTheOutputWrittenBeforeTheFault) {
  const TFaultCase& c = GetParam();
  if (c.trace_lines >= 0) sys.line_limits[kTrace] = c.trace_lines;
  sys.fail_stdout = c.stdout_fails;
  EXPECT_EQ(RunProcess(sys), 1);
  EXPECT_EQ(sys.calls, c.expected);
}

const std::string kTraceFault = "err:szl-sensor: cannot write trace: disk full\n";

// Five trace lines come before the connection's result line, the output's first line before the
// connection.
INSTANTIATE_TEST_SUITE_P(
    Process, FaultLine,
    ::testing::Values(TFaultCase{"TraceFault", 5, false, {"out:" + kOpened, kTraceFault}},
                      TFaultCase{
                          "TraceFaultOutputGoneToo", 5, true, {"out:" + kOpened, kTraceFault}},
                      TFaultCase{"OutputGone",
                                 -1,
                                 true,
                                 {"out:" + kOpened + kChannel + kClosed,
                                  "err:szl-sensor: cannot write standard output: broken pipe\n"}}),
    ParamName());

}  // namespace
}  // namespace szl::test
