#include "output/trace_log.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

#include "support/run_fixture.h"

namespace szl::test {
namespace {

class TraceLog : public RunFixture {};

TEST_F(TraceLog, WritesNothingWhileTracingIsOff) {
  TraceLine(settings, "SPS Starting Connection...");
  const uint8_t bytes[4] = {1, 2, 3, 4};
  DumpBytes(settings, bytes, 4);
  EXPECT_TRUE(sys.files.empty());
}

TEST_F(TraceLog, LineIsTimeBlankMessageAndCrLf) {
  TraceInto();
  sys.clock = {23, 59, 59};
  TraceLine(settings, " SPS with blanks ");
  sys.clock = {0, 0, 1};
  TraceLine(settings, "");
  sys.clock = {9, 5, 7};
  TraceLine(settings, "KLV x");
  EXPECT_EQ(RawTrace(), "23:59:59  SPS with blanks \r\n00:00:01 \r\n09:05:07 KLV x\r\n");
}

struct TDumpCase {
  int32_t length;
  std::string expected;
};

void PrintTo(const TDumpCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class Dump : public TraceLog, public ::testing::WithParamInterface<TDumpCase> {};

TEST_P(Dump, HasSixteenBytesALineAndPadsTheLast) {
  TraceInto();
  std::vector<uint8_t> bytes(32);
  std::iota(bytes.begin(), bytes.end(), 0);
  bytes[1] = 10;
  bytes[2] = 255;
  DumpBytes(settings, bytes.data(), GetParam().length);
  EXPECT_EQ(RawTrace(), GetParam().expected);
}

const std::string kDump = "12:34:56 DMP ";

INSTANTIATE_TEST_SUITE_P(
    TraceLog, Dump,
    ::testing::Values(TDumpCase{0, ""}, TDumpCase{-5, ""},
                      TDumpCase{16, kDump + "00 0A FF 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n"},
                      TDumpCase{20, kDump + "00 0A FF 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
                                        kDump + "10 11 12 13 " + std::string(36, ' ') + "\r\n"},
                      TDumpCase{32, kDump + "00 0A FF 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
                                        kDump +
                                        "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n"}));

TEST_F(TraceLog, EveryDumpLineIs61CharactersBeforeItsLineEnd) {
  TraceInto();
  std::vector<uint8_t> bytes(37, 0x5A);
  DumpBytes(settings, bytes.data(), 37);
  size_t lines = 0;
  for (size_t at = 0; at < RawTrace().size(); at = RawTrace().find("\r\n", at) + 2, ++lines)
    EXPECT_EQ(RawTrace().find("\r\n", at) - at, 61u);
  EXPECT_EQ(lines, 3u);
}

}  // namespace
}  // namespace szl::test
