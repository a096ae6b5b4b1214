// The fault matrix: the real szl-sensor with the real Snap7 library against the scripted S7
// peer. Every row is one run that must end by itself within the run's bound, with exit code 0,
// the exact XML output and the exact trace; where it matters, the requests the peer received
// show what the sensor and the library asked after the fault. Every row runs twice: the native
// sensor, and the Windows sensor of the release zip under Wine, against the same peer and held
// to the same texts, since Snap7 takes other code paths on Windows (sockets, connect, wait).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/expected_trace.h"
#include "support/files.h"
#include "support/full_listener.h"
#include "support/network_namespace.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"
#include "support/windows_package.h"
#include "support/wine_prefix.h"
#include "szl/partial_list_names.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

// What answers at the row's address.
enum class Listener {
  kPeer,       // s7-peer with the row's scenario
  kNothing,    // nothing: connections are refused
  kFullQueue,  // a listener whose queue is full: connection requests are never answered
};

// The network the row runs in.
enum class Network {
  kLoopback,        // the machine's loopback, which the other tests share
  kOwn,             // a network namespace of the row's own, holding only loopback
  kOwnWithoutPing,  // the same with ping dropped, as behind a firewall that drops ICMP
};

// Whatever the PLC does, a run ends within the sensor's 45 s (or the time that "Timeout=" gives),
// which it counts from its own start, plus what lies outside them: the process's start, a few
// milliseconds natively, Wine's start of the program under Wine, which grows with the machine's
// load, and once the time is up the disconnect, the output and the process's end. A row's bound
// is that time plus what this test measures of the rest beside the row's run (RunTimed).
constexpr int kSensorSeconds = 45;

// Each case's texts hold "{ip}" where the run's PLC address goes.
struct FaultCase {
  std::string name;
  std::vector<std::string> peer;  // the peer's scenario
  std::string output;
  std::string trace;
  std::string requests;  // what the peer received; "" not checked, "..." at the end: a prefix
  Listener listener = Listener::kPeer;
  Network network = Network::kLoopback;
  // Arguments after the profile, the group and the trace switch, such as "Timeout=3".
  std::vector<std::string> options = {};
  int exit_code = 0;
  // Another ending that the row accepts, output and trace, where which one a run reaches
  // depends on the machine's speed; both within the bound.
  std::string other_output = "";
  std::string other_trace = "";
};

// gtest prints a case by this in test names, rather than as a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& ip) {
  for (size_t at = text.find("{ip}"); at != std::string::npos; at = text.find("{ip}", at))
    text.replace(at, 4, ip);
  return text;
}

const std::string kParams = "Fault.Prf Group=0 Profiler.Prf";

// The trace's first lines, up to the connection type, of a run with these further arguments.
std::string Head(const std::vector<std::string>& options) {
  std::string params = kParams;
  for (const std::string& option : options) params += " " + option;
  return trace::Opening(params, "{ip}", "") + trace::ConnectionType("PG");
}

const std::string kHead = Head({});
const std::string kEnd = trace::Ending();

std::string Connected(const std::string& clock = "29.02.24 13:05", int negotiated = 240) {
  return trace::StepOk("Unit Connection") + trace::Connected("{ip}", 0, 2) +
         trace::Pdu(480, negotiated) + trace::Clock(clock);
}

std::string ConnectFailed(const std::string& error, const std::string& head = kHead) {
  return head + trace::Retry() + trace::StepFailed("Unit Connection", "SPS " + error) + kEnd;
}

// The listing's trace dump of the list buffer: its 4 header bytes (Snap7 leaves them clear) and
// the IDs low byte first, 2 x count bytes in all, 16 to a line.
std::string Listing(const std::vector<uint16_t>& ids) {
  std::vector<uint8_t> bytes = {0, 0, 0, 0};
  for (uint16_t id : ids) {
    bytes.push_back(static_cast<uint8_t>(id & 0xFF));
    bytes.push_back(static_cast<uint8_t>(id >> 8));
  }
  bytes.resize(2 * ids.size());
  return trace::StepOk("SZL-Listing") + trace::Dump(bytes);
}

std::string ReadOk(const std::vector<int>& ids) {
  std::string lines;
  for (int id : ids) lines += trace::ReadOk(id);
  return lines;
}

// The channel of partial list `number` of group 0, named as the listing names it without
// channel-name lines (the names themselves are the unit tests' business).
std::string ChannelName(int number) {
  std::string name = "S0." + std::to_string(number) + ":";
  if (auto description = PartialListName(number)) name += " " + std::string(*description);
  return name;
}

std::string Channel(int number, int value) { return ChannelXml(ChannelName(number), value); }

// The peer's log of one SZL read's first request.
std::string SzlRequest(int id) {
  char text[16];
  std::snprintf(text, sizeof text, ", szl 0x%04X", id);
  return text;
}

const std::string kSummary = SummaryXml("(SPS) : SZL-Listing / Group=0");
const std::string kRunTimeUsedUp = "Error 1009: Run time of 45 s used up...";
const std::string kBufferTooSmall =
    "CLI : The buffer supplied is too small to accomplish the operation";
const std::string kRecvReset = "ISO : An error occurred during recv TCP : Connection reset by peer";
const std::string kRecvTimeout = "ISO : An error occurred during recv TCP : Connection timed out";
const std::string kThreeIds = "ids 0x0011,0x0012,0x0013";

// Three SZLs of 32 bytes read cleanly, whatever the fault was, with this clock and channel 18.
FaultCase CleanThree(std::string name, std::vector<std::string> peer, int value18 = 32,
                     const std::string& clock = "29.02.24 13:05") {
  return {std::move(name), std::move(peer),
          DocumentXml(Channel(17, 32) + Channel(18, value18) + Channel(19, 32) + kSummary),
          kHead + Connected(clock) + Listing({0x11, 0x12, 0x13}) +
              ReadOk(value18 ? std::vector<int>{17, 18, 19} : std::vector<int>{17, 19}) + kEnd,
          ""};
}

// SZL 18's answer is one the library cannot use: a failed read, reported, and the listing goes
// on with SZL 19 (the answer came whole, so the connection is still in step).
const std::string kInvalidAnswer = "CLI : invalid CPU answer";
const std::string kThreeReads =
    "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012, szl 0x0013";
FaultCase UnusableAnswerFor18(std::string name, std::vector<std::string> peer,
                              const std::string& error = kInvalidAnswer,
                              std::string requests = kThreeReads) {
  return {std::move(name), std::move(peer),
          DocumentXml(Channel(17, 32) + ErrorXml("Read SZL - Id=18: SPS " + error) +
                      Channel(18, 0) + Channel(19, 32)),
          kHead + Connected() + Listing({0x11, 0x12, 0x13}) + ReadOk({17}) +
              trace::ReadFailed(18, "SPS " + error) + ReadOk({19}) + kEnd,
          std::move(requests)};
}

// The directory's answer is one the library cannot use: the listing fails, with no channel.
FaultCase DirectoryNotRead(std::string name, const std::string& lie) {
  return {std::move(name),
          {kThreeIds, lie},
          DocumentXml(ErrorXml("SZL-Listing: SPS " + kInvalidAnswer)),
          kHead + Connected() + trace::StepFailed("SZL-Listing", "SPS " + kInvalidAnswer) + kEnd,
          "connect, negotiate, clock, szl 0x0000"};
}

// `n` follow-up requests of one SZL read, for the peer's list of requests.
std::string FollowUps(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += ", next";
  return text;
}

// The peer ends the connection while the client waits for SZL 18's answer, as `how` says.
FaultCase ConnectionLostWhileAnAnswerIsAwaited(std::string name, const std::string& how) {
  return {std::move(name),
          {kThreeIds, "on id=0x0012 " + how},
          DocumentXml(Channel(17, 32) + ErrorXml("Read SZL - Id=18: SPS " + kRecvReset) +
                      Channel(18, 0) + Channel(19, 0)),
          kHead + Connected() + Listing({0x11, 0x12, 0x13}) + ReadOk({17}) +
              trace::ReadFailed(18, "SPS " + kRecvReset) + kEnd,
          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012"};
}

// SZL 18's answer is not whole within the receive time-out: reported as timed out, and nothing
// is asked after it (a PLC that did not answer in time would most likely cost the time-out again
// for every further SZL).
FaultCase AnswerFor18TimedOut(std::string name, std::vector<std::string> peer) {
  return {std::move(name), std::move(peer),
          DocumentXml(Channel(17, 32) + ErrorXml("Read SZL - Id=18: SPS " + kRecvTimeout) +
                      Channel(18, 0) + Channel(19, 0)),
          kHead + Connected() + Listing({0x11, 0x12, 0x13}) + ReadOk({17}) +
              trace::ReadFailed(18, "SPS " + kRecvTimeout) + kEnd,
          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012"};
}

// An honest PLC that answers every request after 2.82 s, each answer within the receive time-out
// and the run as a whole not (20 SZLs at 2.9 s took 69.7 s): connecting, negotiating, the clock
// and the directory take 11.28 s, then each SZL 2.82 s, so 11 are read by 42.3 s, and the 12th's
// answer would come at 45.12 s, after the run's 45 s, however slow the machine. The run ends at
// 45 s, saying so once, the other channels 0. The 2.6 s left before the deadline (the last 0.1 s
// are kept for the run's end) are for the exchanges' own time on a loaded machine, Wine's
// included.
FaultCase SlowHonestPlc() {
  std::vector<uint16_t> ids;
  std::string channels;
  std::string requests = "connect, negotiate, clock, szl 0x0000";
  for (int n = 1; n <= 20; ++n) {
    ids.push_back(static_cast<uint16_t>(n));
    if (n == 12) channels += ErrorXml(kRunTimeUsedUp);
    channels += Channel(n, n <= 11 ? 32 : 0);
    if (n <= 12) requests += SzlRequest(n);
  }
  std::vector<int> read;
  for (int n = 1; n <= 11; ++n) read.push_back(n);
  return {"SlowHonestPlcOverManyIds",
          {"ids 0x0001-0x0014", "on any delay=2820"},
          DocumentXml(channels),
          kHead + Connected() + Listing(ids) + ReadOk(read) + trace::Stopped(kRunTimeUsedUp) + kEnd,
          requests};
}

std::vector<FaultCase> SensorFaults() {
  std::vector<uint16_t> all255;
  std::string channels255;
  std::vector<int> reads255;
  for (int n = 0; n < 255; ++n) {
    all255.push_back(static_cast<uint16_t>(n));
    reads255.push_back(n);
    channels255 += Channel(n, n == 0 ? 4 + 2 * 255 : n == 0x11 ? 100 : n == 0xFE ? 7 : 32);
  }
  return {
      {"RefusedConnection",
       {},
       DocumentXml(ErrorXml("Unit Connection: SPS TCP : Connection refused")),
       ConnectFailed("TCP : Connection refused"),
       "",
       Listener::kNothing},
      {"NoAnswerToTheIsoConnect",
       {"on connect silent"},
       DocumentXml(ErrorXml("Unit Connection: SPS " + kRecvTimeout)),
       ConnectFailed(kRecvTimeout),
       "connect, connect"},
      {"MalformedConnectConfirm",
       {"on connect cotp-type=0xE0"},
       DocumentXml(ErrorXml("Unit Connection: SPS ISO : Bad PDU format")),
       ConnectFailed("ISO : Bad PDU format"),
       "connect, connect"},
      // The slowest connections the time-outs let through, on both attempts: the ISO confirm
      // and the negotiation's answer each 2.9 s late, the negotiation broken (a reply of 18
      // bytes; an answer of another PDU reference, dropped, so that it times out at 3 s)
      {"LateConfirmAndShortNegotiationReplyTwice",
       {"on connect delay=2900", "on negotiate delay=2900 cut=2"},
       DocumentXml(ErrorXml("Unit Connection: SPS CPU : Error in PDU negotiation")),
       ConnectFailed("CPU : Error in PDU negotiation"),
       "connect, negotiate, connect, negotiate"},
      {"LateConfirmAndForeignNegotiationReplyTwice",
       {"on connect delay=2900", "on negotiate delay=2900 s7-seq=0x4242"},
       DocumentXml(ErrorXml("Unit Connection: SPS " + kRecvTimeout)),
       ConnectFailed(kRecvTimeout),
       "connect, negotiate, connect, negotiate"},
      // The listing stops asking once the connection is gone; the channels are still reported.
      {"ConnectionDroppedAfterTheDirectory",
       {kThreeIds, "on directory hangup"},
       DocumentXml(ErrorXml("Read SZL - Id=17: SPS " + kRecvReset) + Channel(17, 0) +
                   Channel(18, 0) + Channel(19, 0)),
       kHead + Connected() + Listing({0x11, 0x12, 0x13}) +
           trace::ReadFailed(17, "SPS " + kRecvReset) + kEnd,
       "connect, negotiate, clock, szl 0x0000"},
      AnswerFor18TimedOut("SzlAnswerDelayedPastTheTimeout", {kThreeIds, "on id=0x0012 delay=3500"}),
      {"DirectoryOf255IdsOfOneGroup",
       {"ids 0x0000-0x00FE", "size 0x0011 100", "size 0x00FE 7"},
       DocumentXml(channels255 + kSummary),
       kHead + Connected() + Listing(all255) + ReadOk(reads255) + kEnd,
       // 514 bytes of directory: three slices of a 240-byte PDU
       "connect, negotiate, clock, szl 0x0000, next, next, szl 0x0000, next, next, szl 0x0001, "
       "..."},
      {"DirectoryLargerThan255",
       {"ids 0x0000-0x012C"},
       DocumentXml(
           ErrorXml("SZL-Listing: SPS CLI : The buffer supplied is too small to accomplish the "
                    "operation")),
       kHead + Connected() +
           trace::StepFailed(
               "SZL-Listing",
               "SPS CLI : The buffer supplied is too small to accomplish the operation") +
           kEnd,
       "connect, negotiate, clock, szl 0x0000, next, next"},
      {"TheSameIdTwice",
       {"ids 0x0011,0x0012,0x0011", "size 0x0011 60"},
       DocumentXml(Channel(17, 60) + Channel(18, 32) + Channel(17, 60) + kSummary),
       kHead + Connected() + Listing({0x11, 0x12, 0x11}) + ReadOk({17, 18, 17}) + kEnd,
       "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012, szl 0x0011"},
      // A CPU's own "no such list" is no fault of the run: a silent "0".
      CleanThree("SzlRefusedByTheCpu", {kThreeIds, "on id=0x0012 error=0x0A"}, 0),
      // One malformed answer to each kind of request.
      CleanThree("ClockAnswerWithAParameterError", {kThreeIds, "on clock par-err=0xD401 ret=0"}, 32,
                 "30.12.99 00:00"),
      DirectoryNotRead("DirectoryAnswerUnder4Bytes", "on directory dlen=6"),
      {"SzlAnswerWithAShortTpktLength",
       {kThreeIds, "on id=0x0012 tpkt-len=5"},
       DocumentXml(Channel(17, 32) + ErrorXml("Read SZL - Id=18: SPS ISO : Bad PDU format") +
                   Channel(18, 0) + Channel(19, 0)),
       kHead + Connected() + Listing({0x11, 0x12, 0x13}) + ReadOk({17}) +
           trace::ReadFailed(18, "SPS ISO : Bad PDU format") + kEnd,
       "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012"},
      UnusableAnswerFor18("FollowUpSliceClaimingMoreThanItCarries",
                          {kThreeIds, "size 0x0012 600", "on next dlen=0xFFFF"}, kInvalidAnswer,
                          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012, next, "
                          "szl 0x0013"),
      // Part of SZL 18 came, then its follow-up was refused: a failed read, not "no such list"
      UnusableAnswerFor18("FollowUpRefusedAfterPartOfTheAnswer",
                          {kThreeIds, "size 0x0012 600", "on next error=0x0A"},
                          "CLI : Partial data read",
                          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012, next, "
                          "szl 0x0013"),
      SlowHonestPlc(),
  };
}

// Snap7 1.4.1's client trusted what the peer sent; each row shows one of our patches in
// cmake/snap7-patches at work (see docs/reliability.md for what the unpatched library does).
std::vector<FaultCase> Snap7ClientFaults() {
  return {
      // 0003: connected, with a PDU length nobody negotiated
      {"NegotiationReplyNot20Bytes",
       {"on negotiate cut=2"},
       DocumentXml(ErrorXml("Unit Connection: SPS CPU : Error in PDU negotiation")),
       ConnectFailed("CPU : Error in PDU negotiation"),
       "connect, negotiate, connect, negotiate"},
      // 0002: a negative copy length (a crash)
      UnusableAnswerFor18("FirstSliceUnder4Bytes", {kThreeIds, "on id=0x0012 dlen=3"}),
      {"DirectorySliceUnder4Bytes",
       {kThreeIds, "on directory dlen=2"},
       DocumentXml(ErrorXml("SZL-Listing: SPS CLI : invalid CPU answer")),
       kHead + Connected() + trace::StepFailed("SZL-Listing", "SPS CLI : invalid CPU answer") +
           kEnd,
       "connect, negotiate, clock, szl 0x0000"},
      // 0020: a data length shorter than the data it came with was believed: "1 Bytes" for an
      // SZL of 32, under an OK state (4 gave 0). No SZL is shorter than its 4-byte header.
      UnusableAnswerFor18("SzlDataLengthShorterThanItsData", {kThreeIds, "on id=0x0012 dlen=5"}),
      // 0020 and 0021: a directory's data length of 11 gave one channel (9 none), and its record
      // count was not held against its bytes (1 and 200 gave the same 3 channels), each with the
      // summary of a good run
      DirectoryNotRead("DirectoryDataLengthShorterThanItsData", "on directory dlen=11"),
      DirectoryNotRead("DirectoryRecordCountWrong", "on directory n-dr=1"),
      // 0002: endless follow-up requests, and past 64 KiB a copy beyond the library's buffer;
      // 0017: no follow-up once the sensor's 16 KiB are full (32 + 214 x 77 bytes)
      UnusableAnswerFor18("SlicesThatNeverSayLast", {kThreeIds, "on id=0x0012 last=1"},
                          kBufferTooSmall,
                          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012" +
                              FollowUps(77) + ", szl 0x0013"),
      // 0017: small slices that never end asked for until Snap7's own 64 KiB were full; now
      // until the sensor's 16 KiB are: 64-byte slices fill them in 256 follow-ups
      {"SmallSlicesThatNeverEnd",
       {"ids 0x0011", "on id=0x0011 last=1", "slice 64"},
       DocumentXml(ErrorXml("Read SZL - Id=17: SPS " + kBufferTooSmall) + Channel(17, 0)),
       kHead + Connected() + Listing({0x11}) + trace::ReadFailed(17, "SPS " + kBufferTooSmall) +
           kEnd,
       "connect, negotiate, clock, szl 0x0000, szl 0x0011" + FollowUps((16384 - 32) / 64 + 1)},
      // 1-byte slices take 16,353 exchanges to fill the 16 KiB (before 0017, 65,505 for Snap7's
      // 64 KiB: 6.7 s natively, 64.8 s under Wine), which a loaded machine may not make within
      // the 45 s: either ending is right, within the bound
      {"OneByteSlices",
       {"ids 0x0011", "on id=0x0011 last=1", "slice 1"},
       DocumentXml(ErrorXml("Read SZL - Id=17: SPS " + kBufferTooSmall) + Channel(17, 0)),
       kHead + Connected() + Listing({0x11}) + trace::ReadFailed(17, "SPS " + kBufferTooSmall) +
           kEnd,
       "connect, negotiate, clock, szl 0x0000, szl 0x0011, next, next...",
       Listener::kPeer,
       Network::kLoopback,
       {},
       0,
       DocumentXml(ErrorXml(kRunTimeUsedUp) + Channel(17, 0)),
       kHead + Connected() + Listing({0x11}) + trace::Stopped(kRunTimeUsedUp) + kEnd},
      // An honest SZL that fills the sensor's buffer exactly is read whole; a larger one fails
      // as before, now without the follow-ups past the buffer (210 + 214 x 76 bytes)
      CleanThree("SzlOfExactly16KiB", {kThreeIds, "size 0x0012 16384"}, 16384),
      UnusableAnswerFor18("SzlLargerThan16KiB", {kThreeIds, "size 0x0012 20000"}, kBufferTooSmall,
                          "connect, negotiate, clock, szl 0x0000, szl 0x0011, szl 0x0012" +
                              FollowUps(76) + ", szl 0x0013"),
      // 0002: a refusal whose return code means "no error" was followed by endless requests
      UnusableAnswerFor18("RefusalWithReturnCode0",
                          {kThreeIds, "on id=0x0012 par-err=0xD401 ret=0"}),
      // 0005: from the third COTP fragment on, data went to the wrong place and, with enough
      // fragments, past the end of the library's PDU buffer
      CleanThree("AnswerInEightCotpFragments", {kThreeIds, "on id=0x0012 fragments=8"}),
      CleanThree("AnswerOf4KiBIn64CotpFragments",
                 {kThreeIds, "on id=0x0012 pad=4000 s7-datalen+=4000 dlen+=4000 fragments=64"},
                 32 + 4000),
      // 0011: an answer was taken for the next request's, whatever its PDU reference: every
      // value one SZL late, and after a time-out the late clock answer taken for the directory
      {"EveryAnswerSentTwice",
       {kThreeIds, "size 0x0011 116", "size 0x0012 144", "size 0x0013 172", "on szl repeat=2"},
       DocumentXml(Channel(17, 116) + Channel(18, 144) + Channel(19, 172) + kSummary),
       kHead + Connected() + Listing({0x11, 0x12, 0x13}) + ReadOk({17, 18, 19}) + kEnd,
       kThreeReads},
      // A device that never echoes the reference gets no answer that counts: the connection
      // fails, where every answer used to be taken
      {"ReferenceNeverEchoed",
       {kThreeIds, "on any s7-seq=0x4242"},
       DocumentXml(ErrorXml("Unit Connection: SPS " + kRecvTimeout)),
       ConnectFailed(kRecvTimeout),
       "connect, negotiate, connect, negotiate"},
      // 1.5 s after the 3 s receive time-out, so that a loaded machine cannot see it in time
      CleanThree("ClockAnswerAfterItsTimeout", {kThreeIds, "on clock delay=4500"}, 32,
                 "30.12.99 00:00"),
      // 0016 (before it 0012): a close or reset during the wait for an answer was noticed only
      // at the receive time-out, 3 s later, and reported as "Connection timed out"
      ConnectionLostWhileAnAnswerIsAwaited("ConnectionClosedWhileAnAnswerIsAwaited",
                                           "delay=300 close"),
      ConnectionLostWhileAnAnswerIsAwaited("ConnectionResetWhileAnAnswerIsAwaited",
                                           "delay=300 reset"),
      // 0016: a close after part of the answer was noticed at the receive time-out even so
      ConnectionLostWhileAnAnswerIsAwaited("ConnectionClosedAfterPartOfAnAnswer",
                                           "truncate=20 hangup"),
      // 0013: a grant above the request, and above the library's 4 KiB telegram buffer, was
      // taken as the connection's PDU length
      {"PduLengthGrantedAboveTheRequest",
       {kThreeIds, "pdu 65535"},
       DocumentXml(Channel(17, 32) + Channel(18, 32) + Channel(19, 32) + kSummary),
       kHead + Connected("29.02.24 13:05", 480) + Listing({0x11, 0x12, 0x13}) +
           ReadOk({17, 18, 19}) + kEnd,
       kThreeReads},
      // 0004: the disconnect waited in its purge loop until the peer closed
      CleanThree("UnsolicitedBytesBeforeTheDisconnect", {kThreeIds, "on id=0x0013 extra=512"}),
      // 0015: the receive time-out held for each wait, not for the answer: six fragments 1 s
      // apart took 5 s and were taken as the answer, and a slower drip held the run without bound
      AnswerFor18TimedOut("AnswerDrippingPastTheTimeout",
                          {kThreeIds, "on id=0x0012 fragments=6 drip=1000"}),
  };
}

// Faults of the network between the sensor and the PLC, which loopback alone cannot show: each
// row runs in a network of its own.
std::vector<FaultCase> NetworkFaults() {
  // Plant networks often drop ping: the connection must not depend on it. Snap7's Windows
  // connect sent an ICMP echo first and without a reply gave up ("TCP : Unreachable peer").
  FaultCase ping_dropped = CleanThree("PingDropped", {kThreeIds});
  ping_dropped.requests = kThreeReads;
  ping_dropped.network = Network::kOwnWithoutPing;
  return {
      ping_dropped,
      // Each connection attempt ends at Snap7's connect time-out (750 ms), which the library
      // reports as an unreachable peer, then the retry's. Snap7's Windows connect blocked until
      // the system gave up, which under Wine held the run for minutes.
      {"ConnectionRequestsNeverAnswered",
       {},
       DocumentXml(ErrorXml("Unit Connection: SPS TCP : Unreachable peer")),
       ConnectFailed("TCP : Unreachable peer"),
       "",
       Listener::kFullQueue,
       Network::kOwn},
  };
}

std::string RunTimeUsedUp(int seconds) {
  return "Error 1009: Run time of " + std::to_string(seconds) + " s used up...";
}

// The forms in which a row with a time of its own reports, each chosen by its "Output=".
enum class Form { kXml, kStatistic, kConText, kNagios };

std::string FormName(Form form) {
  switch (form) {
    case Form::kStatistic:
      return "Statistic";
    case Form::kConText:
      return "ConText";
    case Form::kNagios:
      return "Nagios";
    case Form::kXml:
      break;
  }
  return "Xml";
}

// A run's whole output in `form`: channels and errors in the order reported, and no summary,
// since each of these runs reports an error.
std::string OutputIn(Form form, const std::vector<TPluginDetail>& details) {
  std::string body;
  int channels = 0;
  for (const TPluginDetail& d : details) {
    const bool error = !d.error.empty();
    channels += !error;
    switch (form) {
      case Form::kXml:
        body += error ? ErrorXml(d.error) : ChannelXml(d.channel.name, d.channel.value);
        break;
      case Form::kStatistic:
        // The statistic form writes the first ten channels only.
        if (error)
          body += ErrorLine(d.error);
        else if (channels <= 10)
          body += StatisticChannel(d.channel.name, d.channel.value);
        break;
      case Form::kConText:
        body += error ? ErrorLine(d.error) : ConTextChannel(d.channel.name, d.channel.value);
        break;
      case Form::kNagios:
        break;
    }
  }
  if (form == Form::kNagios) {
    const auto first_error = std::find_if(details.begin(), details.end(),
                                          [](const TPluginDetail& d) { return !d.error.empty(); });
    return PluginAnswer("CRITICAL", first_error->error, details);
  }
  return form == Form::kXml ? DocumentXml(body) : LineDocument(body);
}

// A PLC that answers every request honestly, each answer 2.9 s late, within the receive time-out
// of 3 s, with 20 SZLs: its 24 answers take 69.6 s in all.
const std::vector<std::string> kSlowPlc = {"ids 0x0001-0x0014", "on any delay=2900"};
// A PLC that accepts the connection and then answers nothing.
const std::vector<std::string> kSilentPlc = {"on connect silent"};

// What a slow or silent PLC costs a run whose time is `seconds`, and how the run tells it.
FaultCase RunWithin(const char* plc, int seconds, Form form) {
  const bool slow = std::string(plc) == "Slow";
  std::vector<std::string> options = {"Timeout=" + std::to_string(seconds)};
  if (form != Form::kXml) options.push_back("Output=" + FormName(form));
  const std::string head = Head(options);
  const std::string used_up = RunTimeUsedUp(seconds);
  std::vector<TPluginDetail> details = {PluginError(used_up)};
  std::string trace;
  std::string requests = slow ? "connect" : "connect, connect";
  if (seconds < 3) {
    requests = "connect";
    // The first attempt is cut by the run's end, which leaves no time for the pause and a retry.
    trace = head + trace::NoTimeForRetry() + trace::Stopped(used_up) + kEnd;
  } else if (seconds == 8 && slow) {
    // Connected by 5.8 s; the clock's answer would come at 8.7 s, so the clock read is cut and
    // the directory not asked for.
    trace = head + Connected("30.12.99 00:00") + trace::Stopped(used_up) + kEnd;
    requests = "connect, negotiate, clock";
  } else if (seconds == 8) {
    // The first attempt times out at 3 s, the retry begins at 5 s and is cut at the run's end,
    // before its own time-out at 8 s.
    trace = head + trace::Retry() + trace::Stopped(used_up) + kEnd;
  } else if (slow) {
    // The 20th answer, SZL 16's, comes at 58 s, 1.9 s before the run's end; SZL 17's would
    // come at 60.9 s. SZLs 17 to 20 are not read.
    std::vector<uint16_t> ids;
    std::vector<int> read;
    details.clear();
    requests = "connect, negotiate, clock, szl 0x0000";
    for (int n = 1; n <= 20; ++n) {
      ids.push_back(static_cast<uint16_t>(n));
      if (n <= 16) read.push_back(n);
      if (n <= 17) requests += SzlRequest(n);
      if (n == 17) details.push_back(PluginError(used_up));
      details.push_back({"", {ChannelName(n), n <= 16 ? 32 : 0, n <= 16}});
    }
    trace = head + Connected() + Listing(ids) + ReadOk(read) + trace::Stopped(used_up) + kEnd;
  } else {
    // Both attempts time out long before the run's end.
    details = {PluginError("Unit Connection: SPS " + kRecvTimeout)};
    trace = ConnectFailed(kRecvTimeout, head);
  }
  FaultCase c{std::string(plc) + "PlcWithin" + std::to_string(seconds) + "s" + FormName(form),
              slow ? kSlowPlc : kSilentPlc, OutputIn(form, details), trace, requests};
  c.options = options;
  c.exit_code = form == Form::kNagios ? 2 : 0;
  return c;
}

// "Timeout=N" in place of the 45 s: the same bound, kept to by the same machinery, for a server
// that waits less (Zabbix's agent, Telegraf, check_nrpe) or more (a PRTG sensor time-out of up
// to 900 s).
std::vector<FaultCase> RunTimeFaults() {
  const std::string used_up = RunTimeUsedUp(3);
  // The slow PLC's connection confirm comes at 2.9 s, its negotiation's answer would come at
  // 5.8 s; the silent one's confirm never comes. Either way the connect is cut at 3 s.
  const std::string cut_at_3s =
      Head({"Timeout=3"}) + trace::NoTimeForRetry() + trace::Stopped(used_up) + kEnd;
  FaultCase slow3 = {"SlowHonestPlcWithin3s",
                     {kThreeIds, "on any delay=2900"},
                     DocumentXml(ErrorXml(used_up)),
                     cut_at_3s,
                     ""};
  slow3.options = {"Timeout=3"};
  FaultCase silent3 = {"SilentPlcWithin3s", kSilentPlc, DocumentXml(ErrorXml(used_up)), cut_at_3s,
                       "connect"};
  silent3.options = {"Timeout=3"};
  // 16 answers 2.9 s late, 46.4 s in all, past the 45 s of a run without "Timeout=".
  std::vector<uint16_t> ids;
  std::vector<int> read;
  std::string channels;
  std::string requests = "connect, negotiate, clock, szl 0x0000";
  for (int n = 1; n <= 12; ++n) {
    ids.push_back(static_cast<uint16_t>(n));
    read.push_back(n);
    channels += Channel(n, 32);
    requests += SzlRequest(n);
  }
  FaultCase late16 = {"SixteenLateAnswersWithin60s",
                      {"ids 0x0001-0x000C", "on any delay=2900"},
                      DocumentXml(channels + kSummary),
                      Head({"Timeout=60"}) + Connected() + Listing(ids) + ReadOk(read) + kEnd,
                      requests};
  late16.options = {"Timeout=60"};
  std::vector<FaultCase> rows = {slow3, silent3, late16};
  for (Form form : {Form::kXml, Form::kStatistic, Form::kConText, Form::kNagios})
    for (int seconds : {2, 8})
      for (const char* plc : {"Slow", "Silent"}) rows.push_back(RunWithin(plc, seconds, form));
  rows.push_back(RunWithin("Slow", 60, Form::kXml));
  rows.push_back(RunWithin("Slow", 60, Form::kNagios));
  rows.push_back(RunWithin("Silent", 60, Form::kStatistic));
  rows.push_back(RunWithin("Silent", 60, Form::kConText));
  return rows;
}

// The seconds that a row's run has: what its "Timeout=" gives, the sensor's 45 s without one.
int RunTimeOfRow(const FaultCase& c) {
  for (const std::string& option : c.options)
    if (option.starts_with("Timeout=")) return std::stoi(option.substr(8));
  return kSensorSeconds;
}

// A clean run: the three SZLs of a peer that answers at once, read and reported.
std::chrono::steady_clock::duration TimeCleanRun(const std::function<ProcessResult()>& run) {
  const auto started = std::chrono::steady_clock::now();
  const ProcessResult r = run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_code, 0) << "the clean run failed: " << r.out << r.err;
  EXPECT_NE(r.out.find("SZL-Listing / Group=0"), std::string::npos) << r.out;
  return took;
}

class SensorAgainstPeer : public ::testing::TestWithParam<FaultCase> {
 protected:
  // The row's network, where it has one of its own, and what listens at its address.
  void SetUp() override {
    if (c_.network != Network::kLoopback) {
      network_ = std::make_unique<NetworkNamespace>(c_.network == Network::kOwnWithoutPing);
      if (!network_->Made()) GTEST_SKIP() << network_->SkipReason();
    }
    clean_peer_ = std::make_unique<S7Peer>(clean_ip_, std::vector<std::string>{kThreeIds});
    if (!clean_peer_->Running()) GTEST_SKIP() << clean_peer_->SkipReason();
    if (c_.listener == Listener::kPeer) {
      peer_ = std::make_unique<S7Peer>(ip_, c_.peer);
      if (!peer_->Running()) GTEST_SKIP() << peer_->SkipReason();
    } else if (c_.listener == Listener::kFullQueue) {
      full_listener_ = std::make_unique<FullListener>(ip_);
      if (!full_listener_->Listening()) GTEST_SKIP() << full_listener_->SkipReason();
    }
  }

  // The row's run, timed, its trace, and the bound it is held to: the row's time plus what lies
  // outside the sensor's count, as clean runs of the same build with the row's options measure
  // it in this test: the longest of one before the row's run, one started with it (which meets
  // the same load as the row's start) and one after it. Where the file system records when a
  // file was made, the row's own start and end count too: its wall time beyond what passed
  // between the making of its trace file and its last line, plus that time of the clean run
  // after it (traced, once the row's trace is read), which holds the ending that a run whose
  // time is up still makes. From one Wine run to the next the start-up varies by more than that
  // ending takes.
  struct TTimedRun {
    ProcessResult result;
    std::string trace;
    std::chrono::steady_clock::duration took;
    std::chrono::steady_clock::duration bound;
  };
  TTimedRun RunTimed(const std::function<ProcessResult()>& row,
                     const std::function<ProcessResult()>& clean,
                     const std::function<ProcessResult()>& traced_clean,
                     const fs::path& trace_file) const {
    TTimedRun run;
    const auto before = TimeCleanRun(clean);
    fs::remove(trace_file);
    auto beside = std::async(std::launch::async, [&] { return TimeCleanRun(clean); });
    const auto started = std::chrono::steady_clock::now();
    run.result = row();
    run.took = std::chrono::steady_clock::now() - started;
    run.trace = ReadWholeFile(trace_file);
    const auto span = TimeFromMakingToLastChange(trace_file);
    auto outside = std::max({before, beside.get(), TimeCleanRun(traced_clean)});
    if (const auto clean_span = TimeFromMakingToLastChange(trace_file); span && clean_span)
      outside = std::max(outside, run.took - *span + *clean_span);
    run.bound = std::chrono::seconds(RunTimeOfRow(c_)) + outside;
    return run;
  }

  // The harness's own limit on a row's run, past which it kills it.
  std::chrono::milliseconds KillAfter() const {
    return std::chrono::seconds(RunTimeOfRow(c_) + 60);
  }

  std::vector<std::string> Arguments() const {
    std::vector<std::string> args = {"Fault.Prf", "Group=0", "Profiler.Prf"};
    args.insert(args.end(), c_.options.begin(), c_.options.end());
    return args;
  }
  // The clean run's, untraced where it runs before or with the row's, so that the row's trace
  // stays as the row left it.
  std::vector<std::string> CleanArguments(bool traced = false) const {
    std::vector<std::string> args = {"Clean.Prf", "Group=0"};
    if (traced) args.push_back("Profiler.Prf");
    args.insert(args.end(), c_.options.begin(), c_.options.end());
    return args;
  }

  void ExpectTheRowsReport(const TTimedRun& run) const {
    const ProcessResult& r = run.result;
    ASSERT_FALSE(r.timed_out) << "the run did not end by itself";
    EXPECT_LE(run.took, run.bound)
        << "ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(run.took).count()
        << ", bound " << std::chrono::duration_cast<std::chrono::milliseconds>(run.bound).count();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, c_.exit_code);
    EXPECT_EQ(r.err, "");
    const bool other = !c_.other_output.empty() && r.out == Expand(c_.other_output, ip_);
    EXPECT_EQ(r.out, Expand(other ? c_.other_output : c_.output, ip_));
    EXPECT_EQ(WithoutTimeStamps(run.trace), Expand(other ? c_.other_trace : c_.trace, ip_));
    if (peer_ && !c_.requests.empty()) {
      const std::string got = peer_->Requests();
      if (c_.requests.ends_with("..."))
        EXPECT_EQ(got.substr(0, c_.requests.size() - 3),
                  c_.requests.substr(0, c_.requests.size() - 3));
      else
        EXPECT_EQ(got, c_.requests);
    }
  }

  const FaultCase& c_ = GetParam();
  const std::string ip_ = LoopbackAddressForCurrentTest();
  const std::string clean_ip_ = LoopbackAddressForCurrentTest(1);
  std::unique_ptr<NetworkNamespace> network_;
  std::unique_ptr<S7Peer> peer_;
  std::unique_ptr<S7Peer> clean_peer_;  // for the clean runs
  std::unique_ptr<FullListener> full_listener_;
};

TEST_P(SensorAgainstPeer, RunEndsByItselfWithItsReport) {
  SensorDir dir;
  dir.WriteFile("Fault.Prf", S7Profile(ip_));
  dir.WriteFile("Clean.Prf", S7Profile(clean_ip_));
  const TTimedRun run = RunTimed(
      [&] { return dir.Run(Arguments(), KillAfter()); }, [&] { return dir.Run(CleanArguments()); },
      [&] { return dir.Run(CleanArguments(true)); }, fs::path(dir.Path()) / "Profiler.Trc");
  ExpectTheRowsReport(run);
}

TEST_P(SensorAgainstPeer, WindowsRunGivesTheSameReport) {
  if (const std::string missing = WindowsSensorMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const fs::path dir = BuiltProgram("test-dirs/" + CurrentTestName());
  fs::remove_all(dir);
  // Wine's server makes the program's sockets, so a row in a network of its own needs a server
  // started there, in a prefix of the row's own; the others share one prefix and its server.
  std::unique_ptr<WinePrefix> wine = network_ ? std::make_unique<WinePrefix>(dir / "prefix")
                                              : WinePrefix::Shared(SharedWinePrefixPath());
  ASSERT_EQ(wine->Error(), "");
  std::string error;
  const fs::path base = UnpackWindowsPackage(dir, error);
  ASSERT_FALSE(base.empty()) << error;
  std::ofstream(base / "Fault.Prf", std::ios::binary) << S7Profile(ip_);
  std::ofstream(base / "Clean.Prf", std::ios::binary) << S7Profile(clean_ip_);
  const std::string program = (base / "szl-sensor.exe").string();
  const TTimedRun run = RunTimed([&] { return wine->Run(program, Arguments(), base, KillAfter()); },
                                 [&] { return wine->Run(program, CleanArguments(), base); },
                                 [&] { return wine->Run(program, CleanArguments(true), base); },
                                 base / "Profiler.Trc");
  ExpectTheRowsReport(run);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, SensorAgainstPeer, ::testing::ValuesIn(SensorFaults()),
                         ParamName());
INSTANTIATE_TEST_SUITE_P(Snap7ClientFaults, SensorAgainstPeer,
                         ::testing::ValuesIn(Snap7ClientFaults()), ParamName());
INSTANTIATE_TEST_SUITE_P(NetworkFaults, SensorAgainstPeer, ::testing::ValuesIn(NetworkFaults()),
                         ParamName());
INSTANTIATE_TEST_SUITE_P(RunTimeGiven, SensorAgainstPeer, ::testing::ValuesIn(RunTimeFaults()),
                         ParamName());

}  // namespace
}  // namespace szl::test
