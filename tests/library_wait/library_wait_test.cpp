// How Snap7's client waits for an answer, and how much it asks for, through the real library
// against the scripted peer. The build's wait (cmake/snap7-patches/0016) is one poll for what is
// left of the time, then the read of what came: it ends with the answer when it comes in time,
// with the time-out code when it does not, whatever the peer left on the socket meanwhile, at
// once with the reset code when the peer closes (also after part of an answer), and at the
// client's deadline (its parameter 16), after which nothing is sent. An SZL read asks for no
// slice once the caller's buffer is full (0017), and a follow-up refused after part of the list
// is partial data, not the CPU's "no such list" (0018).
#include <gtest/gtest.h>
#include <snap7.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "frames.h"
#include "support/s7_peer.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

constexpr int kRecvTimeoutMs = 1500;
// A failed receive: Snap7's ISO error with the socket error in its low bits.
constexpr int kRecvTimedOut = static_cast<int>(errIsoRecvPacket) | ETIMEDOUT;
constexpr int kRecvReset = static_cast<int>(errIsoRecvPacket) | ECONNRESET;
// The client's deadline: milliseconds from the call (our build's parameter).
constexpr int kDeadlineParam = 16;

// A client of the real library with a receive time-out of kRecvTimeoutMs; freed at the end.
class Client {
 public:
  Client() : handle_(Cli_Create()) {
    int timeout = kRecvTimeoutMs;
    Cli_SetParam(handle_, p_i32_RecvTimeout, &timeout);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() {
    Cli_Disconnect(handle_);
    Cli_Destroy(&handle_);
  }
  S7Object operator*() const { return handle_; }

 private:
  S7Object handle_;
};

struct WaitCase {
  std::string name;
  std::string peer_rule;  // for the read of SZL 0x0011
  int result;             // of Cli_ReadSZL
  int size;               // bytes delivered when the read succeeds
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// What this thread has cost so far: its CPU time, and how often it gave the CPU up to wait
// (voluntary context switches: each sleep or blocking call that had to wait is one).
struct ThreadCost {
  double cpu_ms;
  long wake_ups;
};

ThreadCost ThreadCostSoFar() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw};
}

// The share of the CPU that this thread gets now, from a busy loop of 100 ms: 1 on an idle
// machine, less on a loaded one. A wait that spun would cost this share of its wall time.
double CpuShareOfABusyLoop() {
  const double cpu_before = ThreadCostSoFar().cpu_ms;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration spun{};
  while (spun < std::chrono::milliseconds(100)) spun = std::chrono::steady_clock::now() - start;
  return (ThreadCostSoFar().cpu_ms - cpu_before) /
         std::chrono::duration<double, std::milli>(spun).count();
}

class LibraryWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LibraryWait, EndsAsTheLibrarysPollDid) {
  const WaitCase& c = GetParam();
  const std::string address = LoopbackAddressForCurrentTest();
  S7Peer peer(address, {"ids 0x0011; size 0x0011 48; on id=0x0011 " + c.peer_rule});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();

  Client client;
  ASSERT_EQ(Cli_ConnectTo(*client, address.c_str(), 0, 2), 0);

  TS7SZL buffer{};
  int size = sizeof buffer;
  const ThreadCost before = ThreadCostSoFar();
  const auto start = std::chrono::steady_clock::now();
  const int result = Cli_ReadSZL(*client, 0x0011, 0, &buffer, &size);
  const auto waited = std::chrono::steady_clock::now() - start;
  const ThreadCost after = ThreadCostSoFar();
  const double share = CpuShareOfABusyLoop();

  EXPECT_EQ(result, c.result) << std::hex << "0x" << result;
  if (c.result == 0) {
    EXPECT_EQ(size, c.size);
  } else if (c.result == kRecvTimedOut) {
    // A time-out never comes early: the wait lasted the whole time-out.
    EXPECT_GE(waited, std::chrono::milliseconds(kRecvTimeoutMs - 20));
  } else if (c.result == kRecvReset) {
    // A close is noticed as it comes, not at the time-out.
    EXPECT_LT(waited, std::chrono::milliseconds(kRecvTimeoutMs / 2));
  }
  // Waiting is not spinning: a wait that polls the socket flat out costs what the busy loop
  // cost over the same time, on a loaded machine as on an idle one; one poll costs next to
  // nothing of it. (A wait of a few ms, over before it could show, may cost up to 10 ms.)
  const double spin_ms = share * std::chrono::duration<double, std::milli>(waited).count();
  EXPECT_LT(after.cpu_ms - before.cpu_ms, std::max(spin_ms / 5, 10.0))
      << "ms of CPU while waiting, against " << spin_ms << " ms of a busy loop";
  // Nor sleeping in a loop: a wait that looks every millisecond wakes up hundreds of times; one
  // poll, for the answer whole or in fragments, a few times.
  EXPECT_LT(after.wake_ups - before.wake_ups, 20) << "wake-ups while waiting";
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
        WaitCase{"PeerResetsWhileWaitedFor", "delay=100 reset", kRecvReset, 0},
        WaitCase{"PeerClosesAfterPartOfTheAnswer", "truncate=10 hangup", kRecvReset, 0}),
    ParamName());

// The deadline cuts the wait, whatever is left of the receive time-out, and once it has come
// no request is sent: the peer never hears of the read.
TEST(ClientDeadline, CutsTheWaitAndThenSendsNothing) {
  const std::string address = LoopbackAddressForCurrentTest();
  S7Peer peer(address, {"ids 0x0011", "on id=0x0011 silent"});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();
  Client client;
  ASSERT_EQ(Cli_ConnectTo(*client, address.c_str(), 0, 2), 0);
  int deadline = 400;
  ASSERT_EQ(Cli_SetParam(*client, kDeadlineParam, &deadline), 0);

  TS7SZL buffer{};
  int size = sizeof buffer;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Cli_ReadSZL(*client, 0x0011, 0, &buffer, &size), kRecvTimedOut);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(380));
  EXPECT_LT(waited, std::chrono::milliseconds(kRecvTimeoutMs - 500)) << "cut to the deadline";
  int left = -1;
  Cli_GetParam(*client, kDeadlineParam, &left);
  EXPECT_EQ(left, 0);

  start = std::chrono::steady_clock::now();
  EXPECT_NE(Cli_ReadSZL(*client, 0x0012, 0, &buffer, &size), 0);
  EXPECT_NE(Cli_ConnectTo(*client, address.c_str(), 0, 2), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(peer.Requests(), "connect, negotiate, szl 0x0011") << "nothing sent after it";
}

// An SZL read into a caller's buffer of kRoom bytes, from the peer's answers.
struct SliceCase {
  std::string name;
  std::vector<std::string> peer;  // the scenario; the read is of SZL 0x0011
  int result;                     // of Cli_ReadSZL
  int size;                       // bytes delivered when it succeeds
  size_t follow_ups;              // "next" requests the peer received
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

constexpr int kRoom = 100;

class SzlSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SzlSlices, AreAskedForWhileTheCallersBufferHasRoom) {
  const SliceCase& c = GetParam();
  const std::string address = LoopbackAddressForCurrentTest();
  std::vector<std::string> scenario = {"ids 0x0011", "pdu 64"};
  scenario.insert(scenario.end(), c.peer.begin(), c.peer.end());
  S7Peer peer(address, scenario);
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();
  Client client;
  ASSERT_EQ(Cli_ConnectTo(*client, address.c_str(), 0, 2), 0);

  TS7SZL buffer{};
  int size = kRoom;
  EXPECT_EQ(Cli_ReadSZL(*client, 0x0011, 0, &buffer, &size), c.result);
  const std::string requests = peer.Requests();
  size_t follow_ups = 0;
  for (size_t at = requests.find("next"); at != std::string::npos;
       at = requests.find("next", at + 1))
    ++follow_ups;
  EXPECT_EQ(follow_ups, c.follow_ups);
  if (c.result == 0) {
    // Byte for byte what the peer holds for the SZL, slices joined, but for the header's two
    // words, which Snap7 hands over in the machine's byte order.
    s7peer::TBytes expected = s7peer::SzlContents(0x0011, c.size);
    std::swap(expected[0], expected[1]);
    std::swap(expected[2], expected[3]);
    ASSERT_EQ(size, c.size);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<uint8_t*>(&buffer)));
  }
}

constexpr int kBufferTooSmall = static_cast<int>(errCliBufferTooSmall);

INSTANTIATE_TEST_SUITE_P(
    Snap7, SzlSlices,
    ::testing::Values(
        // A PDU of 64 bytes carries 34 bytes of the first slice and 38 of each further one.
        SliceCase{"FillsTheBufferExactly", {"size 0x0011 100"}, 0, 100, 2},
        SliceCase{"OneSliceOfItsOwn", {"size 0x0011 30"}, 0, 30, 0},
        // The last slice overflows: the same failure as ever, no further request.
        SliceCase{"LastSliceBeyondTheBuffer", {"size 0x0011 101"}, kBufferTooSmall, 0, 2},
        // 1-byte slices that never end: the SZL's 32 bytes, then one a request until 101 have
        // come (Snap7 alone asks until its own 64 KiB are full).
        SliceCase{"SlicesThatNeverEnd", {"on id=0x0011 last=1", "slice 1"}, kBufferTooSmall, 0, 69},
        // A refused follow-up after part of the list: partial data, not "no such list".
        SliceCase{"FollowUpRefused",
                  {"size 0x0011 300", "on next error=0x0A"},
                  static_cast<int>(errCliPartialDataRead),
                  0,
                  1},
        SliceCase{"FirstRequestRefused",
                  {"size 0x0011 300", "on id=0x0011 error=0x0A"},
                  static_cast<int>(errCliItemNotAvailable),
                  0,
                  0}),
    ParamName());

}  // namespace
}  // namespace szl::test
