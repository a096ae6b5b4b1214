#include "plc/connect_plc.h"

#include <gtest/gtest.h>

#include <ostream>

#include "output/monitor_output.h"
#include "output/output_flavours.h"
#include "plc/run_deadline.h"
#include "support/expected_output.h"
#include "support/run_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

using TCalls = std::vector<std::string>;

class ConnectPlcTest : public ClientFixture {
 protected:
  ConnectPlcTest() {
    TraceInto();
    settings.PlcAddress = "10.0.0.5";
    settings.Rack = 0;
    settings.Slot = 2;
  }
};

template <typename TParam>
class ConnectPlcCase : public ConnectPlcTest, public ::testing::WithParamInterface<TParam> {};

TEST_F(ConnectPlcTest, S7WayConnectsByRackAndSlotAndTracesThePdu) {
  settings.PlcType = "S7-300";
  EXPECT_TRUE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls,
            (TCalls{"Cli_SetConnectionType(1447,1)", "Cli_ConnectTo(1447,10.0.0.5,0,2)",
                    "Cli_GetConnected(1447)", "Cli_GetPduLength(1447)", "Cli_GetPduLength(1447)"}));
  EXPECT_EQ(Trace(), trace::Connection("PG", "10.0.0.5", 0, 2, 240));
  EXPECT_TRUE(sys.pauses.empty());
  EXPECT_EQ(sys.FlushOut(), "");
}

struct TConnectionTypeCase {
  uint16_t type;
  std::string name;
};

void PrintTo(const TConnectionTypeCase& c, std::ostream* os) { *os << c.type; }

using ConnectionType = ConnectPlcCase<TConnectionTypeCase>;

TEST_P(ConnectionType, GoesToTheLibraryUnchanged) {
  const TConnectionTypeCase& c = GetParam();
  settings.ConnectionType = c.type;
  ASSERT_TRUE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls[0], "Cli_SetConnectionType(1447," + std::to_string(c.type) + ")");
  EXPECT_TRUE(Trace().starts_with(trace::ConnectionType(c.name))) << Trace();
}

INSTANTIATE_TEST_SUITE_P(ConnectPlcTest, ConnectionType,
                         ::testing::Values(TConnectionTypeCase{0, "Type 0"},
                                           TConnectionTypeCase{2, "OP"},
                                           TConnectionTypeCase{3, "S7 Basic"},
                                           TConnectionTypeCase{77, "Type 77"}));

// The two connect results, the first while the connection reports itself down.
struct TRetryCase {
  const char* name;
  std::deque<int> results;
  std::string error;  // of the retry; "" when it connects
};

void PrintTo(const TRetryCase& c, std::ostream* os) { *os << c.name; }

using RetryWhenNotConnected = ConnectPlcCase<TRetryCase>;

TEST_P(RetryWhenNotConnected, ComesOnceAfterTwoSeconds) {
  const TRetryCase& c = GetParam();
  const bool ok = c.error.empty();
  Fake().connect_to_results = c.results;
  Fake().connected_answers = {false};
  EXPECT_EQ(ConnectPlc(settings, client), ok);
  EXPECT_EQ(sys.pauses, std::vector<int>{2000});
  const std::string tail = ok ? trace::StepOk("Unit Connection") +
                                    trace::Connected("10.0.0.5", 0, 2) + trace::Pdu(480, 240)
                              : trace::StepFailed("Unit Connection", c.error);
  EXPECT_EQ(Trace(), trace::ConnectionType("PG") + trace::Retry() + tail);
  EXPECT_EQ(settings.RunFailed, !ok);
  EXPECT_EQ(sys.FlushOut(), ok ? "" : ErrorXml("Unit Connection: " + c.error))
      << "one report, for the retry's result";
}

INSTANTIATE_TEST_SUITE_P(
    ConnectPlcTest, RetryWhenNotConnected,
    ::testing::Values(TRetryCase{"FirstFailsRetryConnects", {0x0001006F, 0}, ""},
                      TRetryCase{"FirstSucceedsDownRetryConnects", {0, 0}, ""},
                      TRetryCase{"RetryFails", {0, 0x0001006F}, "SPS text of 65647"},
                      TRetryCase{
                          "RetryFailsInTheLibrary", {0x0001006F, -3}, "SPS Library Error (-1)"}),
    ParamName());

TEST_F(ConnectPlcTest, FirstFailureWhileConnectedIsNotRetried) {
  Fake().connect_to_results = {0x00200000};
  Fake().connected_answers = {true};
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_TRUE(sys.pauses.empty());
  EXPECT_EQ(sys.FlushOut(), ErrorXml("Unit Connection: SPS text of 2097152"));
}

// The run's 45 s from its start bound the connection: both attempts and the pause between
// them. The library's failure once the time is used up is the deadline's.
struct TDeadlineCase {
  const char* name;
  int64_t elapsed_ms;          // of the run's time, when the connection begins
  std::deque<int> results;     // of the attempts made
  std::deque<int> attempt_ms;  // how long each attempt takes
  std::vector<int> pauses;     // made before the retry
  std::string trace;           // after the connection-type line
  std::string output;
};

void PrintTo(const TDeadlineCase& c, std::ostream* os) { *os << c.name; }

using RunTimeBoundsTheConnection = ConnectPlcCase<TDeadlineCase>;

const std::string kTimeUsedUp = "Error 1009: Run time of 45 s used up...";
const std::string kTimeUsedUpLine = trace::Stopped(kTimeUsedUp);
const std::string kConnectedLines =
    trace::StepOk("Unit Connection") + trace::Connected("10.0.0.5", 0, 2) + trace::Pdu(480, 240);
const std::string kRetryLine = trace::Retry();

TEST_P(RunTimeBoundsTheConnection, AttemptsAndPause) {
  const TDeadlineCase& c = GetParam();
  sys.elapsed_ms = c.elapsed_ms;
  Fake().connect_to_results = c.results;
  Fake().connect_to_ms = c.attempt_ms;
  Fake().connected_answers = {c.results.empty() || c.results.front() == 0};
  const bool ok = c.output.empty();
  EXPECT_EQ(ConnectPlc(settings, client), ok);
  size_t attempts = 0;
  for (const std::string& call : Fake().calls) attempts += call.rfind("Cli_ConnectTo(", 0) == 0;
  EXPECT_EQ(attempts, c.results.size());
  EXPECT_EQ(sys.pauses, c.pauses);
  EXPECT_EQ(Trace(), trace::ConnectionType("PG") + c.trace);
  EXPECT_EQ(sys.FlushOut(), c.output) << "one report";
  EXPECT_EQ(settings.RunFailed, !ok);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectPlcTest, RunTimeBoundsTheConnection,
    ::testing::Values(
        TDeadlineCase{"UsedUpBeforeTheFirstAttempt",
                      45000,
                      {},
                      {},
                      {},
                      kTimeUsedUpLine,
                      ErrorXml(kTimeUsedUp)},
        // The last of the time is the run's end's: no attempt begins in it.
        TDeadlineCase{"UsedUpUpToTheEndsReserve",
                      45000 - kRunEndReserveMs,
                      {},
                      {},
                      {},
                      kTimeUsedUpLine,
                      ErrorXml(kTimeUsedUp)},
        // 2 s left: the pause would end at the deadline, so no retry could begin. The time is
        // not used up yet: the error is the one the first attempt got.
        TDeadlineCase{
            "NoTimeForThePauseAndTheRetry",
            0,
            {0x0001006F},
            {43000},
            {},
            trace::NoTimeForRetry() + trace::StepFailed("Unit Connection", "SPS text of 65647"),
            ErrorXml("Unit Connection: SPS text of 65647")},
        // The first attempt used the time up: its failure is the deadline's.
        TDeadlineCase{"FirstAttemptEndedByTheDeadline",
                      0,
                      {0x000A006E},
                      {45000},
                      {},
                      trace::NoTimeForRetry() + kTimeUsedUpLine,
                      ErrorXml(kTimeUsedUp)},
        TDeadlineCase{"TimeForThePauseAndTheRetry",
                      0,
                      {0x0001006F, 0},
                      {42000},
                      {2000},
                      kRetryLine + kConnectedLines,
                      ""},
        // The library cut the retry's wait to the deadline: its time-out is the deadline's.
        TDeadlineCase{"RetryEndedByTheDeadline",
                      0,
                      {0x0001006F, 0x000A006E},
                      {0, 43000},
                      {2000},
                      kRetryLine + kTimeUsedUpLine,
                      ErrorXml(kTimeUsedUp)},
        // Ended well before the deadline: the library's own time-out, as it says.
        TDeadlineCase{"RetryTimedOutBeforeTheDeadline",
                      0,
                      {0x0001006F, 0x000A006E},
                      {0, 3000},
                      {2000},
                      kRetryLine + trace::StepFailed("Unit Connection", "SPS text of 655470"),
                      ErrorXml("Unit Connection: SPS text of 655470")}),
    ParamName());

// A run time given by the server bounds the connection as the 45 s do, and its error names it.
// With too little left for the pause and a retry, the first attempt's own error is reported; a
// first attempt that gave no error of its own (it connected, then the connection was down) has
// only the run's time to blame.
struct TShortRunCase {
  const char* name;
  int first_result;
  std::string output;
};

void PrintTo(const TShortRunCase& c, std::ostream* os) { *os << c.name; }

using ShortRunTime = ConnectPlcCase<TShortRunCase>;

TEST_P(ShortRunTime, LeavesNoTimeForTheRetry) {
  const TShortRunCase& c = GetParam();
  settings.RunTimeMs = 2000;
  sys.elapsed_ms = 40;
  Fake().connect_to_results = {c.first_result};
  Fake().connected_answers = {false};
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_TRUE(sys.pauses.empty());
  EXPECT_EQ(sys.FlushOut(), ErrorXml(c.output));
  EXPECT_EQ(Trace(), trace::ConnectionType("PG") + trace::NoTimeForRetry() +
                         (c.first_result ? trace::StepFailed("Unit Connection", "SPS text of 65647")
                                         : trace::Stopped(c.output)));
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(ConnectPlcTest, ShortRunTime,
                         ::testing::Values(TShortRunCase{"RefusedAtOnce", 0x0001006F,
                                                         "Unit Connection: SPS text of 65647"},
                                           TShortRunCase{"DownWithoutAnError", 0,
                                                         "Error 1009: Run time of 2 s used up..."}),
                         ParamName());

class LogoWay : public ConnectPlcTest {
 protected:
  LogoWay() {
    settings.PlcType = "LOGO!";
    settings.LocalTsapText = "01.00";
    settings.RemoteTsapText = "20.01 spare";
  }
};

TEST_F(LogoWay, UsesTheTsapPairWithoutType) {
  EXPECT_TRUE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls,
            (TCalls{"Cli_SetConnectionParams(1447,10.0.0.5,256,8193)", "Cli_Connect(1447)",
                    "Cli_GetPduLength(1447)", "Cli_GetPduLength(1447)"}));
  EXPECT_EQ(Trace(), trace::StepOk("Unit Connection") +
                         trace::ConnectedByTsap("10.0.0.5", "01.00", "20.01 spare") +
                         trace::Pdu(480, 240));
}

TEST_F(LogoWay, FailureIsNotRetried) {
  Fake().connect_result = 0x00010000;
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_EQ(Trace(), trace::StepFailed("Unit Connection", "SPS text of 65536"));
  EXPECT_TRUE(sys.pauses.empty());
}

TEST_F(LogoWay, FailureAtTheRunsDeadlineIsTheDeadlines) {
  Fake().connect_result = 0x000A006E;
  Fake().connect_ms = 45000;
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_EQ(Trace(), kTimeUsedUpLine);
  EXPECT_EQ(sys.FlushOut(), ErrorXml(kTimeUsedUp));
}

using NotExactlyLogo = ConnectPlcCase<std::string>;

TEST_P(NotExactlyLogo, TakesTheS7Way) {
  settings.PlcType = GetParam();
  ConnectPlc(settings, client);
  EXPECT_EQ(Fake().calls[0], "Cli_SetConnectionType(1447,1)");
}

INSTANTIATE_TEST_SUITE_P(ConnectPlcTest, NotExactlyLogo,
                         ::testing::Values("logo!", "LOGO", " LOGO!", ""));

// Four decimal numbers reach the library without leading zeros; every other form is the empty
// text, which the library refuses as it refuses a host name.
TEST(LibraryAddressTextRule, OnlyFourDecimalNumbersAreAnAddress) {
  struct TCase {
    std::string text, library;
  };
  for (const auto& c : std::vector<TCase>{
           {"192.168.001.010", "192.168.1.10"},
           {"010.000.000.008", "10.0.0.8"},
           {"192.168.001.010 hall 2", "192.168.1.10 hall 2"},
           {"192.168.01.09\tnote", "192.168.1.9\tnote"},
           {"0000255.0.0.00", "255.0.0.0"},
           {"192.168.0.10", "192.168.0.10"},
           {"192.168.0.10 hall 2", "192.168.0.10 hall 2"},
           {"255.255.255.255", "255.255.255.255"},
           // Fewer or more parts, a single number.
           {"192.168.010", ""},
           {"127.8", ""},
           {"2130706440", ""},
           {"192.168.001.010.5", ""},
           {"192.168.0.", ""},
           {".192.168.0.1", ""},
           {"192..168.0", ""},
           // Hexadecimal; octal digits are decimal ones; numbers beyond 255; other characters.
           {"0x7f.0.0.8", ""},
           {"127.0.0.0x8", ""},
           {"0177.0.0.0255", "177.0.0.255"},
           {"0177.0.0.0377", ""},
           {"192.168.001.256", ""},
           {"192.168.0.99999999999", ""},
           {"192.168.001.010x", ""},
           {"192.168.0.10:102", ""},
           {"+192.168.0.1", ""},
           {" 192.168.001.010", ""},
           {"plc-4.example", ""},
           {"localhost", ""},
           {"", ""},
       }) {
    EXPECT_EQ(LibraryAddressText(c.text), c.library) << c.text;
  }
}

TEST_F(ConnectPlcTest, LibraryGetsTheDecimalAddressAndTheTraceTheProfilesText) {
  settings.PlcAddress = "010.000.000.005 hall";
  EXPECT_TRUE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls[1], "Cli_ConnectTo(1447,10.0.0.5 hall,0,2)");
  EXPECT_NE(Trace().find(trace::Connected("010.000.000.005 hall", 0, 2)), std::string::npos);
}

TEST_F(ConnectPlcTest, LogoWayGivesTheLibraryTheDecimalAddressToo) {
  settings.PlcType = "LOGO!";
  settings.PlcAddress = "010.000.000.005 hall";
  EXPECT_TRUE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls[0], "Cli_SetConnectionParams(1447,10.0.0.5 hall,0,0)");
}

TEST_F(ConnectPlcTest, AddressTheLibraryCannotReadIsRetriedWithoutThePause) {
  settings.PlcAddress = "10.0.5";
  Fake().connect_to_results = {0x2EE1, 0x2EE1};
  Fake().connected_answers = {false};
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_EQ(Fake().calls[1], "Cli_ConnectTo(1447,,0,2)");
  EXPECT_TRUE(sys.pauses.empty());
  EXPECT_EQ(Trace(), trace::ConnectionType("PG") + trace::Retry() +
                         trace::StepFailed("Unit Connection", "SPS text of 12001"));
}

// Whose fault a failed connection is, as the plugin flavour's state tells it: the profile's
// (UNKNOWN, 3) for an address that is none and for a rack or slot outside the S7 station's 0-7
// and 0-31, which a LOGO! connection does not use; the PLC's or the network's (CRITICAL, 2) for
// the rest.
struct TCauseCase {
  const char* name;
  std::string type, address;
  int32_t rack, slot;
  int result;  // of each attempt
  int exit_code;
};

void PrintTo(const TCauseCase& c, std::ostream* os) { *os << c.name; }

class FailureCause : public ConnectPlcCase<TCauseCase> {};

TEST_P(FailureCause, DecidesThePluginState) {
  const TCauseCase& c = GetParam();
  settings.Flavour = MakeOutputFlavour("Nagios");
  settings.PlcType = c.type;
  settings.PlcAddress = c.address;
  settings.Rack = c.rack;
  settings.Slot = c.slot;
  Fake().connect_to_results = {c.result, c.result};
  Fake().connected_answers = {false};
  Fake().connect_result = c.result;
  EXPECT_FALSE(ConnectPlc(settings, client));
  EXPECT_EQ(OutputExitCode(settings), c.exit_code);
}

constexpr int kRefused = 0x0002274D;
constexpr int kNoAddress = 0x2EE1;

INSTANTIATE_TEST_SUITE_P(
    ConnectPlcTest, FailureCause,
    ::testing::Values(TCauseCase{"HostName", "S7-300", "plc1.example", 0, 2, kNoAddress, 3},
                      TCauseCase{"Refused", "S7-300", "10.0.0.5", 0, 2, kRefused, 2},
                      TCauseCase{"LastRackAndSlot", "S7-300", "10.0.0.5", 7, 31, kRefused, 2},
                      TCauseCase{"RackBeyond7", "S7-300", "10.0.0.5", 8, 2, kRefused, 3},
                      TCauseCase{"SlotBeyond31", "S7-300", "10.0.0.5", 0, 32, kRefused, 3},
                      TCauseCase{"NegativeRack", "S7-300", "10.0.0.5", -1, 2, kRefused, 3},
                      TCauseCase{"LogoHostName", "LOGO!", "plc1.example", 0, 2, kNoAddress, 3},
                      TCauseCase{"LogoRefusedWithAnyRack", "LOGO!", "10.0.0.5", 8, 40, kRefused,
                                 2}),
    ParamName());

TEST(ParseTsapRule, Table) {
  struct TCase {
    std::string text;
    uint16_t value;
  };
  for (const auto& c : std::vector<TCase>{{"$1001", 0x1001},
                                          {"$12345", 0x1234},
                                          {"12345", 0},
                                          {"", 0},
                                          {"01G0", 0x0100},
                                          {"0100", 0x0100},
                                          {"1a0b", 0x1A0B},
                                          {"FFFF", 0xFFFF},
                                          {"$01.", 0},
                                          {"zz!!", 0}}) {
    EXPECT_EQ(ParseTsap(c.text), c.value) << c.text;
  }
}

struct TTsapCase {
  std::string text;
  int value;
};

void PrintTo(const TTsapCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

using ProfileTsapText = ConnectPlcCase<TTsapCase>;

TEST_P(ProfileTsapText, SkipsItsThirdCharacter) {
  settings.PlcType = "LOGO!";
  settings.LocalTsapText = GetParam().text;
  ConnectPlc(settings, client);
  EXPECT_EQ(Fake().calls[0],
            "Cli_SetConnectionParams(1447,10.0.0.5," + std::to_string(GetParam().value) + ",0)");
}

INSTANTIATE_TEST_SUITE_P(ConnectPlcTest, ProfileTsapText,
                         ::testing::Values(TTsapCase{"01.00", 0x0100}, TTsapCase{"02.00", 0x0200},
                                           TTsapCase{"20.01", 0x2001}, TTsapCase{"1a:0b", 0x1A0B},
                                           TTsapCase{"0100", 0}, TTsapCase{"1.0", 0},
                                           TTsapCase{"01.00 and more", 0x0100},
                                           TTsapCase{"$01.00", 0}));

}  // namespace
}  // namespace szl::test
