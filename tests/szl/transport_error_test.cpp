// How the listing takes the result of one SZL read, by its class: a failure of the connection
// itself (Snap7's TCP or ISO bits set) is reported and nothing more is asked of the PLC; an
// answer the library could not use is reported and the reading goes on; the CPU's refusal keeps
// the silent "0".
#include <gtest/gtest.h>

#include <ostream>

#include "support/expected_output.h"
#include "support/run_fixture.h"
#include "support/test_names.h"
#include "szl/szl_channels.h"

namespace szl::test {
namespace {

// A result code of the second SZL's read.
struct TCodeCase {
  const char* name;
  int code;
};

void PrintTo(const TCodeCase& c, std::ostream* os) {
  *os << c.name << " (0x" << std::hex << c.code << ")";
}

// A listing of three SZLs: 17 and 19 deliver 28 and 40 bytes, and the read of 18 ends with the
// case's code.
class ReadResults : public ClientFixture {
 protected:
  ReadResults() {
    TraceInto();
    Fake().list_ids = {0x0011, 0x0012, 0x0013};
    Fake().szl_reads[0x0011] = {0, 28};
    Fake().szl_reads[0x0013] = {0, 40};
  }
  void ListWithSecondReadEndingIn(int code) {
    Fake().szl_reads[0x0012] = {code, 0};
    ReportSzlChannels(settings, client);
  }
  // The whole output of the listing when the second read failed with `text`, the third SZL
  // reporting `third_value`.
  static std::string ListingWithErrorAt18(const std::string& text, int third_value) {
    return ChannelXml("S0.17: Modul Identification", 28) + ErrorXml("Read SZL - Id=18: " + text) +
           ListingXml(
               {{"S0.18: CPU Characteristics", 0}, {"S0.19: User Memory Areas", third_value}});
  }
  std::vector<std::string> SzlReads() const {
    std::vector<std::string> reads;
    for (const std::string& call : Fake().calls)
      if (call.rfind("Cli_ReadSZL(", 0) == 0) reads.push_back(call);
    return reads;
  }
};

class TransportFailure : public ReadResults, public ::testing::WithParamInterface<TCodeCase> {};

TEST_P(TransportFailure, IsReportedAndEndsTheReading) {
  const int code = GetParam().code;
  ListWithSecondReadEndingIn(code);
  const std::string text = "SPS text of " + std::to_string(code);
  EXPECT_EQ(sys.FlushOut(), ListingWithErrorAt18(text, 0));
  EXPECT_NE(Trace().find(trace::ReadFailed(18, text)), std::string::npos);
  EXPECT_EQ(Trace().find("Id=19"), std::string::npos) << "nothing traced after the failure";
  EXPECT_EQ(SzlReads(), (std::vector<std::string>{"Cli_ReadSZL(1447,17,0,16384)",
                                                  "Cli_ReadSZL(1447,18,0,16384)"}))
      << "the third SZL is not asked for";
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(ReadResults, TransportFailure,
                         ::testing::Values(TCodeCase{"TcpPartOnly", 0x00000068},
                                           TCodeCase{"IsoPartOnly", 0x00030000},
                                           TCodeCase{"TcpAndIso", 0x000A006E},
                                           TCodeCase{"TcpAndIsoUnderAClientError", 0x008A0068}),
                         ParamName());

class CpuRefusal : public ReadResults, public ::testing::WithParamInterface<TCodeCase> {};

TEST_P(CpuRefusal, StaysSilentAndTheReadingGoesOn) {
  ListWithSecondReadEndingIn(GetParam().code);
  EXPECT_EQ(sys.FlushOut(), ListingXml({{"S0.17: Modul Identification", 28},
                                        {"S0.18: CPU Characteristics", 0},
                                        {"S0.19: User Memory Areas", 40}}));
  EXPECT_EQ(Trace().find("Id=18"), std::string::npos);
  EXPECT_EQ(SzlReads().size(), 3u);
  EXPECT_FALSE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(ReadResults, CpuRefusal,
                         ::testing::Values(TCodeCase{"ItemNotAvailable", 0x00C00000},
                                           TCodeCase{"FunctionRefused", 0x02300000},
                                           TCodeCase{"AddressOutOfRange", 0x00900000},
                                           TCodeCase{"FunctionNotAvailable", 0x01400000}),
                         ParamName());

class UnusableAnswer : public ReadResults, public ::testing::WithParamInterface<TCodeCase> {};

TEST_P(UnusableAnswer, IsReportedAndTheReadingGoesOn) {
  const int code = GetParam().code;
  ListWithSecondReadEndingIn(code);
  const std::string text = "SPS text of " + std::to_string(code);
  EXPECT_EQ(sys.FlushOut(), ListingWithErrorAt18(text, 40));
  EXPECT_NE(Trace().find(trace::ReadFailed(18, text) + trace::ReadOk(19)), std::string::npos)
      << Trace();
  EXPECT_EQ(SzlReads().size(), 3u);
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(ReadResults, UnusableAnswer,
                         ::testing::Values(TCodeCase{"InvalidCpuAnswer", 0x00800000},
                                           TCodeCase{"BufferTooSmall", 0x02200000},
                                           TCodeCase{"SizeOverPdu", 0x00700000},
                                           TCodeCase{"PartialDataRead", 0x02100000}),
                         ParamName());

// The run's 45 s from its start bound the listing: no read begins once they are used up, and a
// read that fails then was cut short by the deadline (the library cuts each wait to it). One
// error says so; the SZL being read and the rest report 0.
struct TDeadlineCase {
  const char* name;
  int64_t elapsed_ms;     // of the run's time, when the listing begins
  FakeSzlRead directory;  // its result and how long it takes (the size is not used)
  FakeSzlRead read18;
  std::string output;
  std::vector<int> reads;  // the SZLs asked for
};

void PrintTo(const TDeadlineCase& c, std::ostream* os) { *os << c.name; }

class RunTimeBoundsTheListing : public ReadResults,
                                public ::testing::WithParamInterface<TDeadlineCase> {};

const std::string kTimeUsedUp = "Error 1009: Run time of 45 s used up...";
const std::string kChannel17 = ChannelXml("S0.17: Modul Identification", 28);

TEST_P(RunTimeBoundsTheListing, WithOneErrorAndNoFurtherRead) {
  const TDeadlineCase& c = GetParam();
  sys.elapsed_ms = c.elapsed_ms;
  Fake().list_result = c.directory.result;
  Fake().list_ms = c.directory.ms;
  Fake().szl_reads[0x0012] = c.read18;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), c.output);
  std::vector<std::string> reads;
  for (int id : c.reads) reads.push_back("Cli_ReadSZL(1447," + std::to_string(id) + ",0,16384)");
  EXPECT_EQ(SzlReads(), reads);
  const bool directory_asked =
      !Fake().calls.empty() && Fake().calls.front().rfind("Cli_ReadSZLList(", 0) == 0;
  EXPECT_EQ(directory_asked, c.elapsed_ms < 45000)
      << "the directory is asked for only while there is time";
  EXPECT_NE(Trace().find(trace::Stopped(kTimeUsedUp)), std::string::npos) << Trace();
  EXPECT_EQ(Trace().find("-->"), std::string::npos) << "no library error is reported";
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(
    ReadResults, RunTimeBoundsTheListing,
    ::testing::Values(
        TDeadlineCase{"UsedUpBeforeTheDirectory", 45000, {}, {0, 36}, ErrorXml(kTimeUsedUp), {}},
        TDeadlineCase{"DirectoryCutByTheDeadline",
                      0,
                      {0x000A006E, 0, 45000},
                      {0, 36},
                      ErrorXml(kTimeUsedUp),
                      {}},
        TDeadlineCase{
            "ReadCutByTheDeadline",
            0,
            {},
            {0x000A006E, 0, 45000},
            kChannel17 + ErrorXml(kTimeUsedUp) +
                ListingXml({{"S0.18: CPU Characteristics", 0}, {"S0.19: User Memory Areas", 0}}),
            {17, 18}},
        // An answer that came in time counts; the next read does not begin.
        TDeadlineCase{"ReadThatUsedUpTheTime",
                      0,
                      {},
                      {0, 36, 45000},
                      kChannel17 + ChannelXml("S0.18: CPU Characteristics", 36) +
                          ErrorXml(kTimeUsedUp) + ChannelXml("S0.19: User Memory Areas", 0),
                      {17, 18}}),
    ParamName());

TEST_F(ReadResults, ALibraryErrorIsReportedButTheReadingGoesOn) {
  ListWithSecondReadEndingIn(-1);
  EXPECT_EQ(SzlReads().size(), 3u);
  EXPECT_EQ(sys.FlushOut(), ListingWithErrorAt18("SPS Library Error (-1)", 40));
  EXPECT_TRUE(settings.RunFailed);
}

}  // namespace
}  // namespace szl::test
