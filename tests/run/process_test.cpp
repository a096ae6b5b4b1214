// The whole process over the in-memory platform and the fake Snap7: how the run's output
// reaches standard output, in how many writes, and where it stands beside pauses and faults.
#include "run/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "plc/run_deadline.h"
#include "support/expected_output.h"
#include "support/expected_trace.h"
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
  EXPECT_EQ(sys.output_deadline_ms, kDefaultRunTimeMs - kRunEndReserveMs)
      << "a reader is waited for until the run's time for its exchanges ends";
}

TEST_F(Process, OutputWaitsEndWithTheRunsOwnTime) {
  sys.args.push_back("Timeout=10");
  EXPECT_EQ(RunProcess(sys), 0);
  EXPECT_EQ(sys.output_deadline_ms, 10000 - kRunEndReserveMs);
}

// Memory that runs out is a fault as every other: its line, and exit code 1.
TEST_F(Process, MemoryRunningOutIsAFault) {
  Fake().create_fails = true;
  EXPECT_EQ(RunProcess(sys), 1);
  EXPECT_EQ(sys.calls, Calls{"err:szl-sensor: out of memory\n"});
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

// The plugin flavour: the answer goes out in one write once the run is over, and the exit code
// is its state, also after a fault.
struct TPluginCase {
  std::string name;
  std::function<void(MemoryPlatform&)> setup;
  int exit_code;
  Calls expected;
};

void PrintTo(const TPluginCase& c, std::ostream* os) { *os << c.name; }

class PluginProcess : public Process, public ::testing::WithParamInterface<TPluginCase> {
 protected:
  PluginProcess() { sys.args = {"P.Prf", "Output=Nagios", "Profiler.Prf"}; }
};

TEST_P(PluginProcess, AnswersOnceWithTheStateAsExitCode) {
  GetParam().setup(sys);
  EXPECT_EQ(RunProcess(sys), GetParam().exit_code);
  EXPECT_EQ(sys.calls, GetParam().expected);
}

const std::string kRefused = "Unit Connection: SPS TCP : Connection refused";
const std::string kBadGroup = "\"x\" is not a valid integer value";
const std::string kBadRunTime = "\"Timeout=901\" is not a run time of 1 to 900 seconds";

INSTANTIATE_TEST_SUITE_P(
    Process, PluginProcess,
    ::testing::Values(
        TPluginCase{
            "Ok", [](MemoryPlatform&) {}, 0,
            Calls{"out:" + PluginAnswer("OK", "(SPS) Press: SZL-Listing / Group=0",
                                        PluginListing({{"S0.17: Modul Identification", 16}}))}},
        // Nothing is written before the retry's pause: the answer comes after it.
        TPluginCase{"ConnectionRefused",
                    [](MemoryPlatform&) {
                      Fake().connect_to_results = {0x0001006F, 0x0001006F};
                      Fake().connected_answers = {false};
                      Fake().error_texts[0x0001006F] = {0, "TCP : Connection refused"};
                    },
                    2,
                    Calls{"pause:2000",
                          "out:" + PluginAnswer("CRITICAL", kRefused, {PluginError(kRefused)})}},
        TPluginCase{"ClockReadAborted", [](MemoryPlatform&) { Fake().clock_throws = true; }, 2,
                    Calls{"out:" + PluginAnswer("CRITICAL", "Error 1008: SPS Date/Time failed...",
                                                {PluginError("Error 1008: SPS Date/Time "
                                                             "failed...")})}},
        TPluginCase{"MissingProfile", [](MemoryPlatform& sys) { sys.args[0] = "Nope.Prf"; }, 3,
                    Calls{"out:" + PluginUnknown("Error 1006: Profile D:\\Sensors\\Nope.Prf "
                                                 "missing...")}},
        TPluginCase{"TraceFileFailed", [](MemoryPlatform& sys) { sys.uncreatable.insert(kTrace); },
                    3, Calls{"pause:1000", "out:" + PluginUnknown("* Trace-File failed...")}},
        // Two seconds leave no time for the retry's pause: the first attempt's error, at once.
        TPluginCase{"ConnectionRefusedWithinTwoSeconds",
                    [](MemoryPlatform& sys) {
                      sys.args.push_back("Timeout=2");
                      Fake().connect_to_results = {0x0001006F};
                      Fake().connected_answers = {false};
                      Fake().error_texts[0x0001006F] = {0, "TCP : Connection refused"};
                    },
                    2, Calls{"out:" + PluginAnswer("CRITICAL", kRefused, {PluginError(kRefused)})}},
        TPluginCase{
            "BadGroup", [](MemoryPlatform& sys) { sys.args.push_back("Group=x"); }, 3,
            Calls{"out:" + PluginUnknown(kBadGroup), "err:szl-sensor: " + kBadGroup + "\n"}},
        TPluginCase{
            "BadRunTime", [](MemoryPlatform& sys) { sys.args.push_back("Timeout=901"); }, 3,
            Calls{"out:" + PluginUnknown(kBadRunTime), "err:szl-sensor: " + kBadRunTime + "\n"}},
        // The fault's answer takes the place of the whole listing gathered before it.
        TPluginCase{"TraceFaultAtTheLastLine",
                    [](MemoryPlatform& sys) {
                      MemoryPlatform whole;
                      whole.InstallIn(whole.current_dir);
                      whole.files = sys.files;
                      whole.args = sys.args;
                      ASSERT_EQ(RunProcess(whole), 0);
                      const std::string& trace = whole.files[kTrace];
                      ASSERT_TRUE(WithoutTimeStamps(trace).ends_with(trace::Ending())) << trace;
                      sys.line_limits[kTrace] =
                          static_cast<int>(std::count(trace.begin(), trace.end(), '\n')) - 1;
                    },
                    3,
                    Calls{"out:" + PluginUnknown("cannot write trace: disk full"),
                          "err:szl-sensor: cannot write trace: disk full\n"}},
        TPluginCase{
            "OutOfMemory", [](MemoryPlatform&) { Fake().create_fails = true; }, 3,
            Calls{"out:" + PluginUnknown("out of memory"), "err:szl-sensor: out of memory\n"}},
        TPluginCase{
            "OutputGone", [](MemoryPlatform& sys) { sys.fail_stdout = true; }, 3,
            Calls{"out:" + PluginAnswer("OK", "(SPS) Press: SZL-Listing / Group=0",
                                        PluginListing({{"S0.17: Modul Identification", 16}})),
                  "out:" + PluginUnknown("cannot write standard output: broken pipe"),
                  "err:szl-sensor: cannot write standard output: broken pipe\n"}}),
    ParamName());

}  // namespace
}  // namespace szl::test
