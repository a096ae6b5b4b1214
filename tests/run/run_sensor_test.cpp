// The run sequence over the fake Snap7: each path of a run, from the first trace line to the
// freed client.
#include "run/run_sensor.h"

#include <gtest/gtest.h>

#include "plc/snap7.h"
#include "support/run_fixture.h"

namespace szl::test {
namespace {

class RunSensorTest : public RunFixture {
 protected:
  void SetUp() override {
    TraceInto();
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

const std::string kHead =
    "12:34:56 KLV Varnholt Ver 3.2 / 18.01.22\r\n"
    "12:34:56 KLV Params: Press.Prf Group=0 Profiler.Prf\r\n"
    "12:34:56 KLV IP=10.0.0.5,SPS=S7-300\r\n"
    "12:34:56 SPS Starting Connection...\r\n";
const std::string kConnected =
    "12:34:56 SPS Connection-Type: PG\r\n12:34:56 SPS Unit Connection: OK\r\n"
    "12:34:56 SPS Connected: 10.0.0.5 Rack=0, Slot=2\r\n12:34:56 PDU Requested = 480\r\n"
    "12:34:56 PDU Negotiated = 240\r\n";

TEST_F(RunSensorTest, CleanRunWritesTheWholeDocumentAndTrace) {
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(),
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>S0.17: Modul Identification</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>Bytes</CustomUnit>\r\n<Value>16</Value></Result>\r\n"
            "\r\n<Text>(SPS) Press control: SZL-Listing / Group=0</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  EXPECT_EQ(Trace(), kHead + kConnected +
                         "12:34:56 PDU Date/Time: 03.05.26 14:05\r\n"
                         "12:34:56 SPS SZL-Listing: OK\r\n"
                         "12:34:56 DMP 00 00 00 00 " +
                         std::string(36, ' ') +
                         "\r\n"
                         "12:34:56 SPS Read SZL - Id=17: OK\r\n"
                         "12:34:56 SPS Ending Connection...\r\n");
  EXPECT_EQ(Fake().calls.back(), "Cli_Destroy(1447)");
  EXPECT_TRUE(Called("Cli_Disconnect"));
  EXPECT_EQ(Fake().destroys, 1);
  EXPECT_FALSE(settings.TraceFile) << "the trace file is closed";
}

TEST_F(RunSensorTest, FailedConnectionSkipsClockListingSummaryAndDisconnect) {
  Fake().connect_to_results = {0x0001006F, 0x0001006F};
  Fake().connected_answers = {false};
  Fake().error_texts[0x0001006F] = {0, std::string(" TCP : Connection refused\0", 26)};
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(),
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Unit Connection: SPS TCP : Connection "
            "refused</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n");
  EXPECT_EQ(Trace(), kHead +
                         "12:34:56 SPS Connection-Type: PG\r\n"
                         "12:34:56 SPS Connection failed - Retry\r\n"
                         "12:34:56 SPS Unit Connection --> SPS TCP : Connection refused\r\n"
                         "12:34:56 SPS Ending Connection...\r\n");
  EXPECT_FALSE(Called("Cli_GetPlcDateTime"));
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_FALSE(Called("Cli_Disconnect"));
  EXPECT_EQ(Fake().destroys, 1);
}

TEST_F(RunSensorTest, LogoRunReadsNoClock) {
  settings.PlcType = "LOGO!";
  RunSensor(settings);
  EXPECT_FALSE(Called("Cli_GetPlcDateTime"));
  EXPECT_EQ(Trace().find("PDU Date/Time"), std::string::npos);
  EXPECT_NE(
      Trace().find("SPS Connected: 10.0.0.5, LTsap=, RTsap=\r\n12:34:56 PDU Requested = 480\r\n"
                   "12:34:56 PDU Negotiated = 240\r\n12:34:56 SPS SZL-Listing: OK"),
      std::string::npos);
}

TEST_F(RunSensorTest, ClockErrorShowsDayZeroAndTheRunGoesOn) {
  for (const std::string type : {"logo!", "LOGO 8"}) {
    sys.files[trace_path].clear();
    settings.TraceFile = sys.CreateText(trace_path);
    sys.FlushOut().clear();
    settings.PlcType = type;
    Fake().clock_result = 0x02000000;
    RunSensor(settings);
    EXPECT_NE(Trace().find("PDU Date/Time: 30.12.99 00:00\r\n"), std::string::npos) << type;
    EXPECT_NE(sys.FlushOut().find("<Text>(SPS) Press control: SZL-Listing / Group=0</Text>"),
              std::string::npos);
  }
}

TEST_F(RunSensorTest, FaultInTheClockReadAbortsTheRun) {
  Fake().clock_throws = true;
  settings.Flavour = ofXml;
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(),
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>\r\n"
            "\r\n</Prtg>\r\n");
  EXPECT_EQ(Trace(), kHead + kConnected +
                         "12:34:56 SPS Error 1008: SPS Date/Time failed...\r\n"
                         "12:34:56 SPS Ending Connection...\r\n");
  EXPECT_TRUE(settings.RunFailed);
  EXPECT_FALSE(Called("Cli_ReadSZLList"));
  EXPECT_EQ(Fake().calls[Fake().calls.size() - 2], "Cli_Disconnect(1447)");
  EXPECT_EQ(Fake().destroys, 1) << "freed once, by the abort";
  EXPECT_FALSE(settings.TraceFile);
}

TEST_F(RunSensorTest, AbortInTheLineFlavoursEndsWithItsErrorLine) {
  for (TOutputFlavour flavour : {ofStatistic, ofConText}) {
    ResetFake();
    Fake().clock_throws = true;
    sys.FlushOut().clear();
    settings.Flavour = flavour;
    settings.TraceFile.reset();
    RunSensor(settings);
    EXPECT_EQ(sys.FlushOut(), "# Error: Error 1008: SPS Date/Time failed...\r\n");
  }
}

TEST_F(RunSensorTest, AbortTracesTheMessageUntrimmedAndWritesItTrimmed) {
  TS7Client client;
  AbortRun(settings, client, "  padded  ");
  EXPECT_EQ(sys.FlushOut(), "<Error>1</Error>\r\n<Text>padded</Text>\r\n\r\n</Prtg>\r\n");
  EXPECT_EQ(Trace(), "12:34:56 SPS   padded  \r\n12:34:56 SPS Ending Connection...\r\n");
}

TEST_F(RunSensorTest, ErrorInTheListingMeansNoSummaryButAFullClose) {
  Fake().list_ids = {0x0011, 0x0012};
  Fake().szl_reads[0x0011] = {-1, 0};
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut().find("<Text>(SPS)"), std::string::npos);
  EXPECT_NE(sys.FlushOut().find("<Channel>S0.18: CPU Characteristics</Channel>"), std::string::npos);
  EXPECT_EQ(sys.FlushOut().substr(sys.FlushOut().size() - 13), "\r\n</Prtg>\r\n\r\n");
  EXPECT_TRUE(Called("Cli_Disconnect"));
}

TEST_F(RunSensorTest, UntracedRunWritesNoTraceAtAll) {
  settings.TraceFile.reset();
  sys.files.clear();
  RunSensor(settings);
  EXPECT_TRUE(sys.files.empty());
  EXPECT_NE(sys.FlushOut().find("</Prtg>"), std::string::npos);
}

TEST_F(RunSensorTest, SummaryWithAnEmptyDescriptionAndANegativeGroup) {
  settings.Description = "";
  settings.Group = -17;
  settings.Flavour = ofConText;
  RunSensor(settings);
  EXPECT_EQ(sys.FlushOut(), "# (SPS) : SZL-Listing / Group=-17\r\n\r\n");
}

TEST(ParamsDisplay, Cuts) {
  MemoryPlatform sys;
  RunSettings settings(sys);
  settings.ProfileLabel = "Press";
  struct TCase {
    std::string params, shown;
  };
  for (const auto& c : std::vector<TCase>{
           {"Profiler.Prf Group=3 #test", "Press Group=3"},
           {"(Parameters) x", ""},
           {"P.Prf (Par 1) Group=3", "P.Prf"},
           {"P.Prf Group=3", "P.Prf Group=3"},
           {"Profiler.Prf", "Press"},
           {"Profiler.Prfx" + std::string(120, 'y'), "Pressx" + std::string(98, 'y')},
           {"P.Prf Profiler.Prf", "P.Prf Profiler.Prf"},
           {"a #b (c", "a"},
           {"a (b #c", "a"},
       }) {
    settings.Params = c.params;
    EXPECT_EQ(ParamsDisplayText(settings), c.shown) << c.params;
  }
}

}  // namespace
}  // namespace szl::test
