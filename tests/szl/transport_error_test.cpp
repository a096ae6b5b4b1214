// How the listing takes the result of one SZL read, by its class: a failure of the connection
// itself (Snap7's TCP or ISO bits set) is reported and nothing more is asked of the PLC; an
// answer the library could not use is reported and the reading goes on; the CPU's refusal keeps
// the silent "0".
#include <gtest/gtest.h>

#include "plc/snap7.h"
#include "support/run_fixture.h"
#include "szl/szl_channels.h"

namespace szl::test {
namespace {

class ReadResults : public RunFixture {
 protected:
  std::unique_ptr<TS7Client> client;  // the run's client, as the run sequence holds it
  void SetUp() override {
    TraceInto();
    client = std::make_unique<TS7Client>();
    Fake().list_ids = {0x0011, 0x0012, 0x0013};
    Fake().szl_reads[0x0011] = {0, 28};
    Fake().szl_reads[0x0013] = {0, 40};
  }
  // A fresh listing in which the second SZL's read ends with `code`.
  void ListWithSecondReadEndingIn(int code) {
    ResetFake();
    SetUp();
    sys.FlushOut().clear();
    sys.files[trace_path].clear();
    settings.RunFailed = false;
    Fake().szl_reads[0x0012] = {code, 0};
    ReportSzlChannels(settings, *client);
  }
  // The whole output of a listing whose second read failed with `text`, the third SZL
  // reporting `third_value`.
  static std::string ListingWithErrorAt18(const std::string& text, const std::string& third_value) {
    return "\r\n<Result><Channel>S0.17: Modul Identification</Channel>\r\n<Unit>Custom</Unit>\r\n"
           "<CustomUnit>Bytes</CustomUnit>\r\n<Value>28</Value></Result>\r\n"
           "<Error>1</Error>\r\n<Text>Read SZL - Id=18: " +
           text +
           "</Text>\r\n\r\n"
           "\r\n<Result><Channel>S0.18: CPU Characteristics</Channel>\r\n<Unit>Custom</Unit>\r\n"
           "<CustomUnit>Bytes</CustomUnit>\r\n<Value>0</Value></Result>\r\n"
           "\r\n<Result><Channel>S0.19: User Memory Areas</Channel>\r\n<Unit>Custom</Unit>\r\n"
           "<CustomUnit>Bytes</CustomUnit>\r\n<Value>" +
           third_value + "</Value></Result>\r\n";
  }
  std::vector<std::string> SzlReads() const {
    std::vector<std::string> reads;
    for (const std::string& call : Fake().calls)
      if (call.rfind("Cli_ReadSZL(", 0) == 0) reads.push_back(call);
    return reads;
  }
};

TEST_F(ReadResults, TransportFailuresAreReportedAndEndTheReading) {
  // TCP part only, ISO part only, both, and both under a client error.
  for (int code : {0x00000068, 0x00030000, 0x000A006E, 0x008A0068}) {
    ListWithSecondReadEndingIn(code);
    const std::string text = "SPS text of " + std::to_string(code);
    EXPECT_EQ(sys.FlushOut(), ListingWithErrorAt18(text, "0")) << std::hex << code;
    EXPECT_NE(Trace().find("SPS Read SZL - Id=18 --> " + text + "\r\n"), std::string::npos);
    EXPECT_EQ(Trace().find("Id=19"), std::string::npos) << "nothing traced after the failure";
    EXPECT_EQ(SzlReads(), (std::vector<std::string>{"Cli_ReadSZL(1447,17,0,16384)",
                                                    "Cli_ReadSZL(1447,18,0,16384)"}))
        << "the third SZL is not asked for";
    EXPECT_TRUE(settings.RunFailed);
  }
}

TEST_F(ReadResults, CpuRefusalsStaySilentAndTheReadingGoesOn) {
  // Item not available, function refused, address out of range, function not available.
  for (int code : {0x00C00000, 0x02300000, 0x00900000, 0x01400000}) {
    ListWithSecondReadEndingIn(code);
    EXPECT_EQ(sys.FlushOut().find("<Error>"), std::string::npos) << std::hex << code;
    EXPECT_EQ(Trace().find("Id=18"), std::string::npos) << std::hex << code;
    EXPECT_NE(sys.FlushOut().find("CPU Characteristics</Channel>\r\n<Unit>Custom</Unit>\r\n"
                                  "<CustomUnit>Bytes</CustomUnit>\r\n<Value>0</Value>"),
              std::string::npos)
        << std::hex << code;
    EXPECT_NE(sys.FlushOut().find("User Memory Areas</Channel>\r\n<Unit>Custom</Unit>\r\n"
                                  "<CustomUnit>Bytes</CustomUnit>\r\n<Value>40</Value>"),
              std::string::npos)
        << std::hex << code;
    EXPECT_EQ(SzlReads().size(), 3u);
    EXPECT_FALSE(settings.RunFailed);
  }
}

TEST_F(ReadResults, AnswersTheClientCouldNotUseAreReportedAndTheReadingGoesOn) {
  // Invalid CPU answer, buffer too small, size over PDU, partial data read.
  for (int code : {0x00800000, 0x02200000, 0x00700000, 0x02100000}) {
    ListWithSecondReadEndingIn(code);
    const std::string text = "SPS text of " + std::to_string(code);
    EXPECT_EQ(sys.FlushOut(), ListingWithErrorAt18(text, "40")) << std::hex << code;
    EXPECT_NE(
        Trace().find("SPS Read SZL - Id=18 --> " + text + "\r\n12:34:56 SPS Read SZL - Id=19: OK"),
        std::string::npos)
        << Trace();
    EXPECT_EQ(SzlReads().size(), 3u);
    EXPECT_TRUE(settings.RunFailed);
  }
}

TEST_F(ReadResults, ALibraryErrorIsReportedButTheReadingGoesOn) {
  Fake().szl_reads[0x0012] = {-1, 0};
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(SzlReads().size(), 3u);
  EXPECT_NE(sys.FlushOut().find("<Value>40</Value>"), std::string::npos);
  EXPECT_TRUE(settings.RunFailed);
}

}  // namespace
}  // namespace szl::test
