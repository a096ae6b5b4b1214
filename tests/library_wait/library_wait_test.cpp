// How Snap7's client waits for an answer, through the real library against the scripted peer.
// The build's blocking wait (cmake/snap7-patches/0010-blocking-wait.patch) must end every wait
// as the library's own 1 ms poll does: with the answer when it comes in time, with the same
// time-out code when it does not, whatever the peer left on the socket meanwhile, and at once
// with the reset code when the peer closes during the wait (0012). These cases pass with the
// blocking wait and without it (SZL_SNAP7_BLOCKING_WAIT=OFF).
#include <gtest/gtest.h>
#include <snap7.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "support/s7_peer.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

constexpr int kRecvTimeoutMs = 1500;
// A failed receive: Snap7's ISO error with the socket error in its low bits.
constexpr int kRecvTimedOut = static_cast<int>(errIsoRecvPacket) | ETIMEDOUT;
constexpr int kRecvReset = static_cast<int>(errIsoRecvPacket) | ECONNRESET;

struct WaitCase {
  std::string name;
  std::string peer_rule;  // for the read of SZL 0x0011
  int result;             // of Cli_ReadSZL
  int size;               // bytes delivered when the read succeeds
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class LibraryWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LibraryWait, EndsAsTheLibrarysPollDid) {
  const WaitCase& c = GetParam();
  const std::string address = LoopbackAddressForCurrentTest();
  S7Peer peer(address, {"ids 0x0011; size 0x0011 48; on id=0x0011 " + c.peer_rule});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();

  S7Object client = Cli_Create();
  int timeout = kRecvTimeoutMs;
  ASSERT_EQ(Cli_SetParam(client, p_i32_RecvTimeout, &timeout), 0);
  ASSERT_EQ(Cli_ConnectTo(client, address.c_str(), 0, 2), 0);

  TS7SZL buffer{};
  int size = sizeof buffer;
  const double cpu_before = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  const int result = Cli_ReadSZL(client, 0x0011, 0, &buffer, &size);
  const auto waited = std::chrono::steady_clock::now() - start;
  const double cpu = ThreadCpuMs() - cpu_before;
  Cli_Disconnect(client);
  Cli_Destroy(&client);

  EXPECT_EQ(result, c.result) << std::hex << "0x" << result;
  if (c.result == 0) {
    EXPECT_EQ(size, c.size);
  } else if (c.result == kRecvTimedOut) {
    // A time-out never comes early: the wait lasted the whole time-out.
    EXPECT_GE(waited, std::chrono::milliseconds(kRecvTimeoutMs - 20));
  }
  // Waiting is not spinning: the 1 ms poll costs a few tens of ms of CPU over a whole time-out,
  // a wait that polls the socket flat out hundreds.
  EXPECT_LT(cpu, kRecvTimeoutMs / 10.0) << "ms of CPU while waiting";
}

INSTANTIATE_TEST_SUITE_P(
    Snap7, LibraryWait,
    ::testing::Values(
        WaitCase{"AnswerWellWithinTheTimeout", "delay=200", 0, 48},
        WaitCase{"AnswerInFragments", "fragments=4", 0, 48},
        WaitCase{"NoAnswer", "silent", kRecvTimedOut, 0},
        WaitCase{"AnswerPastTheTimeout", "delay=2500", kRecvTimedOut, 0},
        // Part of the answer is there: the socket is readable but short of what is waited for.
        WaitCase{"AnswerThatStopsPartWay", "truncate=10", kRecvTimedOut, 0},
        // Readable with nothing to read: the peer closed after the wait began. The reset code,
        // not a time-out, tells that the wait ended then.
        WaitCase{"PeerClosesWhileWaitedFor", "delay=100 close", kRecvReset, 0},
        WaitCase{"PeerResetsWhileWaitedFor", "delay=100 reset", kRecvReset, 0}),
    ParamName());

}  // namespace
}  // namespace szl::test
