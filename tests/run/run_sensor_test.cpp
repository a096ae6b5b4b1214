// The run sequence over the fake Snap7: each path of a run, from the first trace line to the
// freed client.
#include "run/run_sensor.h"

#include <gtest/gtest.h>

#include <ostream>

#include "output/output_flavours.h"
#include "plc/run_deadline.h"
#include "support/expected_output.h"
#include "support/run_fixture.h"

namespace szl::test {
namespace {

// A run that start-up and the profile have prepared, untraced.
class RunSensorTest : public RunFixture {
 protected:
  RunSensorTest() {
    settings.Params = "Press.Prf Group=0 Profiler.Prf";
    settings.PlcAddress = "10.0.0.5";
    settings.Slot = 2;
    settings.PlcType = "S7-300";
    settings.Description = "Press control";
    Fake().list_ids = {0x0011, 0x0111};
    Fake().clock = ClockRecord(126, 4, 3, 14, 5, 7);
  }
  bool Called(const std::string& prefix) const {
    for (const auto& call : Fake().calls)
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// The same run, traced.
class TracedRun : public RunSensorTest {
 protected:
  TracedRun() { TraceInto(); }
};

const std::string kHead = trace::Opening("Press.Prf Group=0 Profiler.Prf", "10.0.0.5", "S7-300");
const std::string kConnected = trace::Connection("PG", "10.0.0.5", 0, 2, 240);

TEST_F(TracedRun, CleanRunWritesTheWholeDocumentAndTrace) {
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ChannelXml("S0.17: Modul Identification", 16) +
                                        SummaryXml("(SPS) Press control: SZL-Listing / Group=0")));
  EXPECT_EQ(Trace(), kHead + kConnected + trace::Clock("03.05.26 14:05") +
                         trace::StepOk("SZL-Listing") + trace::Dump({0, 0, 0, 0}) +
                         trace::ReadOk(17) + trace::Ending());
  EXPECT_EQ(Fake().calls.back(), "Cli_Destroy(1447)");
  EXPECT_TRUE(Called("Cli_Disconnect"));
  EXPECT_EQ(Fake().destroys, 1);
  EXPECT_FALSE(settings.TraceFile) << "the trace file is closed";
}

TEST_F(TracedRun, FailedConnectionSkipsClockListingSummaryAndDisconnect) {
  Fake().connect_to_results = {0x0001006F, 0x0001006F};
  Fake().connected_answers = {false};
  Fake().error_texts[0x0001006F] = {0, std::string(" TCP : Connection refused\0", 26)};
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ErrorXml("Unit Connection: SPS TCP : Connection refused")));
  EXPECT_EQ(Trace(), kHead + trace::ConnectionType("PG") + trace::Retry() +
                         trace::StepFailed("Unit Connection", "SPS TCP : Connection refused") +
                         trace::Ending());
  EXPECT_FALSE(Called("Cli_GetPlcDateTime"));
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_FALSE(Called("Cli_Disconnect"));
  EXPECT_EQ(Fake().destroys, 1);
}

TEST_F(TracedRun, LogoRunReadsNoClock) {
  settings.PlcType = "LOGO!";
  RunSensor(settings);
  EXPECT_FALSE(Called("Cli_GetPlcDateTime"));
  EXPECT_EQ(WithoutTimes(Trace()), Trace()) << "no clock in the trace";
  EXPECT_NE(Trace().find(trace::ConnectedByTsap("10.0.0.5", "", "") + trace::Pdu(480, 240) +
                         trace::StepOk("SZL-Listing")),
            std::string::npos);
}

// A PLC type that is not exactly "LOGO!" reads the clock.
class ClockError : public TracedRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(ClockError, ShowsDayZeroAndTheRunGoesOn) {
  settings.PlcType = GetParam();
  Fake().clock_result = 0x02000000;
  RunSensor(settings);
  EXPECT_NE(Trace().find(trace::Clock("30.12.99 00:00")), std::string::npos);
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ChannelXml("S0.17: Modul Identification", 16) +
                                        SummaryXml("(SPS) Press control: SZL-Listing / Group=0")));
}

INSTANTIATE_TEST_SUITE_P(TracedRun, ClockError, ::testing::Values("logo!", "LOGO 8"));

TEST_F(TracedRun, FaultInTheClockReadAbortsTheRun) {
  Fake().clock_throws = true;
  settings.Flavour = MakeOutputFlavour("XML");
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), AbortedDocumentXml(ErrorXml("Error 1008: SPS Date/Time failed...")));
  EXPECT_EQ(Trace(), kHead + kConnected + trace::Stopped("Error 1008: SPS Date/Time failed...") +
                         trace::Ending());
  EXPECT_TRUE(settings.RunFailed);
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_EQ(Fake().calls[Fake().calls.size() - 2], "Cli_Disconnect(1447)");
  EXPECT_EQ(Fake().destroys, 1) << "freed once, by the abort";
  EXPECT_FALSE(settings.TraceFile);
}

class LineFlavour : public RunSensorTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LineFlavour, AbortEndsWithItsErrorLine) {
  Fake().clock_throws = true;
  settings.Flavour = MakeOutputFlavour(GetParam());
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), ErrorLine("Error 1008: SPS Date/Time failed..."));
}

INSTANTIATE_TEST_SUITE_P(RunSensorTest, LineFlavour, ::testing::Values("Statistic", "ConText"));

TEST_F(TracedRun, AbortTracesTheMessageUntrimmedAndWritesItTrimmed) {
  TS7Client client;
  AbortRun(settings, client, "  padded  ");
  EXPECT_EQ(sys.FlushOut(), ErrorXml("padded") + XmlClosingAfterAbort());
  EXPECT_EQ(Trace(), trace::Stopped("  padded  ") + trace::Ending());
}

TEST_F(RunSensorTest, ErrorInTheListingMeansNoSummaryButAFullClose) {
  Fake().list_ids = {0x0011, 0x0012};
  Fake().szl_reads[0x0011] = {-1, 0};
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ErrorXml("Read SZL - Id=17: SPS Library Error (-1)") +
                                        ListingXml({{"S0.17: Modul Identification", 0},
                                                    {"S0.18: CPU Characteristics", 16}})));
  EXPECT_TRUE(Called("Cli_Disconnect"));
}

// The library gets what is left of the run's time (45 s, or what "Timeout=" gave), less the
// reserve for the run's end, before its first exchange, and cuts every wait to it; a clock read
// that used the time up leaves the directory unread, and the error names the run's time.
class RunTimeBoundsTheRun : public TracedRun, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RunTimeBoundsTheRun, GoesToTheLibraryAndEndsTheRun) {
  const int32_t run_ms = GetParam();
  settings.RunTimeMs = run_ms;
  sys.elapsed_ms = 120;
  Fake().clock_ms = run_ms - 120;
  RunSensor(settings);
  const std::string used_up =
      "Error 1009: Run time of " + std::to_string(run_ms / 1000) + " s used up...";
  EXPECT_EQ(Fake().calls[1],
            "Cli_SetParam(1447,16," + std::to_string(run_ms - kRunEndReserveMs - 120) + ")");
  EXPECT_EQ(Fake().calls[2], "Cli_SetConnectionType(1447,1)");
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ErrorXml(used_up)))
      << "no summary, and the document's whole end";
  EXPECT_EQ(Trace(), kHead + kConnected + trace::Clock("03.05.26 14:05") + trace::Stopped(used_up) +
                         trace::Ending());
  EXPECT_TRUE(Called("Cli_Disconnect"));
}

INSTANTIATE_TEST_SUITE_P(RunSensorTest, RunTimeBoundsTheRun,
                         ::testing::Values(kDefaultRunTimeMs, 2000, 900000));

// A clock read that the run's time leaves no room for is not made: one report, and nothing more
// is asked.
TEST_F(TracedRun, ClockReadNotBegunOnceTheTimeIsUsedUp) {
  sys.elapsed_ms = 120;
  Fake().connect_to_ms = {kDefaultRunTimeMs - kRunEndReserveMs - 120};
  RunSensor(settings);
  EXPECT_FALSE(Called("Cli_GetPlcDateTime"));
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ErrorXml("Error 1009: Run time of 45 s used up...")));
  EXPECT_EQ(Trace(), kHead + kConnected +
                         trace::Stopped("Error 1009: Run time of 45 s used up...") +
                         trace::Ending());
  EXPECT_TRUE(Called("Cli_Disconnect"));
}

TEST_F(RunSensorTest, UntracedRunWritesNoTraceAtAll) {
  RunSensor(settings);
  EXPECT_TRUE(sys.files.empty());
  EXPECT_EQ(sys.FlushOut(), DocumentXml(ChannelXml("S0.17: Modul Identification", 16) +
                                        SummaryXml("(SPS) Press control: SZL-Listing / Group=0")));
}

TEST_F(RunSensorTest, SummaryWithAnEmptyDescriptionAndANegativeGroup) {
  settings.Description = "";
  settings.Group = -17;
  settings.Flavour = MakeOutputFlavour("ConText");
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), LineDocument(SummaryLine("(SPS) : SZL-Listing / Group=-17")));
}

struct TParamsCase {
  std::string params, shown;
};

void PrintTo(const TParamsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.params); }

class ParamsDisplay : public RunFixture, public ::testing::WithParamInterface<TParamsCase> {};

TEST_P(ParamsDisplay, Cuts) {
  settings.ProfileLabel = "Press";
  settings.Params = GetParam().params;
  EXPECT_EQ(ParamsDisplayText(settings), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    RunSensorTest, ParamsDisplay,
    ::testing::Values(
        TParamsCase{"Profiler.Prf Group=3 #test", "Press Group=3"},
        TParamsCase{"(Parameters) x", ""}, TParamsCase{"P.Prf (Par 1) Group=3", "P.Prf"},
        TParamsCase{"P.Prf Group=3", "P.Prf Group=3"}, TParamsCase{"Profiler.Prf", "Press"},
        TParamsCase{"Profiler.Prfx" + std::string(120, 'y'), "Pressx" + std::string(98, 'y')},
        TParamsCase{"P.Prf Profiler.Prf", "P.Prf Profiler.Prf"}, TParamsCase{"a #b (c", "a"},
        TParamsCase{"a (b #c", "a"}));

}  // namespace
}  // namespace szl::test
