// TS7Client over the fake Snap7: one library call per operation, arguments in order, and the
// conversions of clock records and error texts.
#include "plc/snap7.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "support/fake_snap7.h"

namespace szl::test {
namespace {

using TCalls = std::vector<std::string>;

// Each test of this fixture starts from a fresh fake: the constructor's ResetFake runs before the
// test body, so recorded calls, counters and scripted answers never carry over from one test to
// the next.
class Snap7Client : public ::testing::Test {
 protected:
  Snap7Client() { ResetFake(); }
};

TEST_F(Snap7Client, PassesArgumentsInTheLibrarysOrder) {
  {
    // The client lives in this inner scope so that its destructor has run, and its Cli_Destroy is
    // recorded, before the call list is checked below.
    TS7Client client;
    double clock = 0;
    TS7SZL szl{};
    TS7SZLList list{};
    int32_t size = 16384;
    int32_t count = 255;
    client.SetConnectionType(3);
    client.ConnectTo("10.0.0.5", 0, 2);
    client.SetConnectionParams("10.0.0.6", 0x0100, 0x0200);
    client.Connect();
    client.GetPlcDateTime(clock);
    client.ReadSZLList(&list, count);
    // The fake logs numbers in decimal, so 0x0111 is recorded as 273, as 0x0100 and 0x0200 become
    // 256 and 512 above.
    client.ReadSZL(0x0111, 0, &szl, size);
    client.Disconnect();
  }
  // Every call after Cli_Create carries the same handle, 1447, down to the Cli_Destroy from the
  // destructor.
  EXPECT_EQ(
      Fake().calls,
      (TCalls{"Cli_Create()", "Cli_SetConnectionType(1447,3)", "Cli_ConnectTo(1447,10.0.0.5,0,2)",
              "Cli_SetConnectionParams(1447,10.0.0.6,256,512)", "Cli_Connect(1447)",
              "Cli_GetPlcDateTime(1447)", "Cli_ReadSZLList(1447,255)",
              "Cli_ReadSZL(1447,273,0,16384)", "Cli_Disconnect(1447)", "Cli_Destroy(1447)"}));
  // Exactly one create and one destroy: the client neither makes a second library object nor frees
  // its one twice.
  EXPECT_EQ(Fake().creates, 1);
  EXPECT_EQ(Fake().destroys, 1);
}

TEST_F(Snap7Client, ConnectedOnlyWhenTheCallSucceedsAndTheFlagIsSet) {
  TS7Client client;
  // The fake answers the connected queries in this order; the third answer, true, is paired below
  // with a failing call result.
  Fake().connected_answers = {true, false, true};
  EXPECT_TRUE(client.Connected());
  EXPECT_FALSE(client.Connected());
  Fake().get_connected_result = 0x00200000;
  EXPECT_FALSE(client.Connected()) << "a failing call says no whatever the flag holds";
}

// The fake's two out values are 480 requested and 240 negotiated; each getter must return its own
// one.
TEST_F(Snap7Client, PduLengthsAreTheTwoOutValues) {
  TS7Client client;
  EXPECT_EQ(client.PduRequested(), 480);
  EXPECT_EQ(client.PduNegotiated(), 240);
}

TEST_F(Snap7Client, ClockReadLeavesTheValueAloneOnAnError) {
  TS7Client client;
  // ClockRecord fields follow tm: year 124 is 2024 and month 1 is February, so this record reads
  // 29.02.24.
  Fake().clock = ClockRecord(124, 1, 29, 13, 5, 9);
  double clock = 7.5;
  ASSERT_EQ(client.GetPlcDateTime(clock), 0);
  EXPECT_EQ(FormatDate(clock) + " " + FormatTime(clock), "29.02.24 13:05:09");

  // A nonzero library result is returned as it is, and clock keeps its earlier 7.5.
  Fake().clock_result = 0x02000000;
  clock = 7.5;
  EXPECT_EQ(client.GetPlcDateTime(clock), 0x02000000);
  EXPECT_EQ(clock, 7.5);

  // The library can answer 0 without filling the record: a cleared record means no clock.
  Fake().clock_result = 0;
  Fake().clock_fills = false;
  EXPECT_EQ(client.GetPlcDateTime(clock), 0);
  EXPECT_EQ(clock, 0);
}

TEST(PlcTimeToDateTimeRule, ClockRecords) {
  struct TCase {
    int year, month, day, hour, minute, second;
    std::string text;  // "" for the value 0
  };
  // Out-of-range fields give 0, including 29 February in 2023 and in 1900. Years from 1 (-1899) to
  // 9999 (8099) are read. 124 + 65536 reads as 124, and day 65537 as day 1.
  for (const auto& c : std::vector<TCase>{
           {124, 1, 29, 13, 5, 9, "29.02.24 13:05:09"},
           {123, 1, 29, 0, 0, 0, ""},
           {124, 0, 1, 24, 0, 0, ""},
           {124, 12, 1, 0, 0, 0, ""},
           {124, 0, 1, 0, 60, 0, ""},
           {124, 0, 1, 0, 0, 60, ""},
           {124, 0, 0, 0, 0, 0, ""},
           {100, 1, 29, 0, 0, 0, "29.02.00 00:00:00"},
           {0, 1, 29, 0, 0, 0, ""},
           {-1899, 0, 1, 0, 0, 0, "01.01.01 00:00:00"},
           {8099, 11, 31, 23, 59, 59, "31.12.99 23:59:59"},
           {8100, 0, 1, 0, 0, 0, ""},
           {124 + 65536, 0, 1, 0, 0, 0, "01.01.24 00:00:00"},
           {124, 0, 1 + 65536, 12, 0, 0, "01.01.24 12:00:00"},
           {-2, 0, 1, 0, 0, 0, "01.01.98 00:00:00"},
       }) {
    tm record = ClockRecord(c.year, c.month, c.day, c.hour, c.minute, c.second);
    double value = PlcTimeToDateTime(record);
    if (c.text.empty())
      EXPECT_EQ(value, 0) << c.year << "/" << c.month << "/" << c.day << " " << c.hour;
    else
      EXPECT_EQ(FormatDate(value) + " " + FormatTime(value), c.text) << c.year;
  }
  // Year -1 is 1899 and month 11 is December. Noon on 31 December is therefore 1.5: whole days
  // plus half a day.
  tm epoch = ClockRecord(-1, 11, 30, 0, 0, 0);
  EXPECT_EQ(PlcTimeToDateTime(epoch), 0) << "30 December 1899 is day 0";
  tm noon = ClockRecord(-1, 11, 31, 12, 0, 0);
  EXPECT_EQ(PlcTimeToDateTime(noon), 1.5);
}

TEST_F(Snap7Client, ErrorTextIsTheTextUpToTheFirstNulOrAll1024Bytes) {
  // The text holds a NUL after the newline; only the part before it is kept.
  Fake().error_texts[5] = {0, std::string(" TCP : Connection refused\n\0garbage", 35)};
  EXPECT_EQ(ErrorText(5), " TCP : Connection refused\n");
  // With no NUL in the text, it is cut at 1024 bytes.
  Fake().error_texts[6] = {0, std::string(1024, 'e') + "beyond"};
  EXPECT_EQ(ErrorText(6), std::string(1024, 'e'));
  // A nonzero first value makes the library call fail, so the fixed fallback text replaces what
  // the fake holds. The call still passes the 1024-byte size.
  Fake().error_texts[7] = {1, "ignored"};
  EXPECT_EQ(ErrorText(7), "LIB : Error getting text");
  EXPECT_EQ(Fake().calls.back(), "Cli_ErrorText(7,1024)");
}

}  // namespace
}  // namespace szl::test
