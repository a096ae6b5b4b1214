// The scripted peer's protocol side without sockets: it must read Snap7's requests as Snap7
// writes them, split SZL answers the way the client reassembles them, and change exactly the
// answers and bytes that a scenario names.
#include <gtest/gtest.h>

#include "frames.h"
#include "responder.h"
#include "scenario.h"

namespace s7peer {
namespace {

// The TPKT length counts the 4-byte TPKT and 3-byte COTP headers as well, so an 18-byte PDU gets
// 25, written high byte first.
TBytes Frame7(const TBytes& s7) {  // TPKT + COTP DT (end of transmission) around an S7 PDU
  TBytes f = {
      3,    0,   static_cast<uint8_t>((s7.size() + 7) >> 8), static_cast<uint8_t>(s7.size() + 7), 2,
      0xF0, 0x80};
  f.insert(f.end(), s7.begin(), s7.end());
  return f;
}

// The requests as Snap7's client builds them (s7_isotcp.cpp, s7_peer.cpp, s7_micro_client.cpp).
const TBytes kConnectRequest = {3,    0, 0,  22,   0x11, 0xE0, 0, 0,    1, 0, 0,
                                0xC0, 1, 10, 0xC1, 2,    1,    0, 0xC2, 2, 1, 2};
// The last two parameter bytes request the PDU size, 0x01E0, which the parse test expects back as
// 480.
TBytes Negotiate(uint8_t seq) {
  return Frame7({0x32, 1, 0, 0, 0, seq, 0, 8, 0, 0, 0xF0, 0, 0, 1, 0, 1, 0x01, 0xE0});
}
TBytes Clock(uint8_t seq) {
  return Frame7(
      {0x32, 7, 0, 0, 0, seq, 0, 8, 0, 4, 0, 1, 0x12, 4, 0x11, 0x47, 1, 0, 0x0A, 0, 0, 0});
}
// The SZL ID goes big-endian into the data part, followed by a zero index.
TBytes SzlFirst(uint16_t id, uint8_t seq) {
  return Frame7({0x32,
                 7,
                 0,
                 0,
                 0,
                 seq,
                 0,
                 8,
                 0,
                 8,
                 0,
                 1,
                 0x12,
                 4,
                 0x11,
                 0x44,
                 1,
                 0,
                 0xFF,
                 9,
                 0,
                 4,
                 static_cast<uint8_t>(id >> 8),
                 static_cast<uint8_t>(id),
                 0,
                 0});
}
// The unit byte echoes the reference the peer handed out in its first slice, so the follow-up
// names the read it continues.
TBytes SzlNext(uint8_t unit, uint8_t seq) {
  return Frame7({0x32, 7,    0,    0, 0,    seq, 0, 12, 0, 4,    0, 1, 0x12,
                 8,    0x12, 0x44, 1, unit, 0,   0, 0,  0, 0x0A, 0, 0, 0});
}

// An unreadable directive fails the current test but still returns whatever part of the scenario
// was built.
TScenario Make(const std::string& directives) {
  TScenario s;
  std::string error;
  EXPECT_TRUE(AddDirectives(s, directives, error)) << error;
  return s;
}

// Only send steps contribute bytes; pauses, closes and resets are dropped, so a dripped or
// fragmented answer compares equal to the same bytes sent at once.
TBytes Sent(const std::vector<TStep>& steps) {
  TBytes all;
  for (const TStep& s : steps)
    if (s.Kind == TStepKind::skSend) all.insert(all.end(), s.Bytes.begin(), s.Bytes.end());
  return all;
}

// Big-endian; the caller must keep at + 1 inside the buffer.
uint16_t Word(const TBytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Offsets in a userdata answer frame (TPKT 4 + COTP 3 + S7 header 10 + parameters 12).
constexpr size_t kLast = 7 + 10 + 9;
// The data length word follows the return code and transport size bytes of the data header.
constexpr size_t kDlen = 7 + 10 + 12 + 2;
// The data header takes 4 bytes, and only the first slice then repeats the 4 bytes of ID and
// index.
constexpr size_t kFirstData = 7 + 10 + 12 + 4 + 4;  // after the ID and index

TEST(S7PeerFrames, ReadsTheRequestsOfSnap7sClient) {
  struct Case {
    TBytes frame;
    TRequestKind kind;
    uint16_t value;  // pdu, SZL ID or unit sequence
  };
  for (const Case& c : {Case{kConnectRequest, TRequestKind::rkConnect, 0},
                        Case{Negotiate(1), TRequestKind::rkNegotiate, 480},
                        Case{Clock(2), TRequestKind::rkClock, 0},
                        Case{SzlFirst(0x0A91, 3), TRequestKind::rkSzlFirst, 0x0A91},
                        Case{SzlNext(7, 4), TRequestKind::rkSzlNext, 7}}) {
    auto r = ParseRequest(c.frame);
    ASSERT_TRUE(r) << Hex(c.frame);
    EXPECT_EQ(r->Kind, c.kind) << Hex(c.frame);
    // The case's value column means a different field per kind: the requested PDU for a
    // negotiation, the ID for a first SZL read, and the unit sequence otherwise.
    const uint16_t value = c.kind == TRequestKind::rkNegotiate  ? r->PduRequested
                           : c.kind == TRequestKind::rkSzlFirst ? r->SzlId
                                                                : r->UnitSequence;
    EXPECT_EQ(value, c.value) << Hex(c.frame);
  }
  TBytes short_tpkt = Clock(2);
  // Shrinking the TPKT length to 7 makes it disagree with the real frame size, which the parser
  // must refuse.
  short_tpkt[3] = 7;
  EXPECT_FALSE(ParseRequest(short_tpkt)) << "a TPKT length that is not the frame's";
}

TEST(S7PeerFrames, SplitsAnSzlOverSlicesThatFitThePdu) {
  // With a 240-byte PDU, the first slice carries 210 data bytes after the ID and index. Follow-ups
  // do not repeat those 4 bytes, so they carry 214, and 500 = 210 + 214 + 76.
  TResponder peer(Make("size 0x0012 500; pdu 240"));
  peer.NewConnection();
  ASSERT_EQ(Sent(peer.Answer(Negotiate(1))).size(), 27u);  // 7 + 20: what Snap7 insists on
  TBytes first = Sent(peer.Answer(SzlFirst(0x0012, 2)));
  ASSERT_GT(first.size(), kFirstData);
  EXPECT_EQ(Word(first, 2), first.size()) << "TPKT length";
  EXPECT_EQ(first[kLast], 1) << "more slices follow";
  EXPECT_EQ(Word(first, kDlen), 4 + 210) << "ID and index, then as much as a 240-byte PDU holds";
  const uint8_t unit = first[7 + 10 + 7];
  TBytes data(first.begin() + kFirstData, first.end());
  std::vector<size_t> slice_sizes = {data.size()};
  // The sequence cap ends the loop even if a faulty peer never clears the last-slice flag.
  for (uint8_t seq = 3; seq < 10; ++seq) {
    TBytes next = Sent(peer.Answer(SzlNext(unit, seq)));
    EXPECT_EQ(Word(next, 7 + 4), seq) << "the answer carries the request's PDU reference";
    // Follow-up slices start their contents right after the 4-byte data header, with no ID or
    // index.
    data.insert(data.end(), next.begin() + kDlen + 2, next.end());
    slice_sizes.push_back(next.size() - kDlen - 2);
    if (next[kLast] == 0) break;
  }
  EXPECT_EQ(slice_sizes, (std::vector<size_t>{210, 214, 76}));
  EXPECT_EQ(data, SzlContents(0x0012, 500));
}

TEST(S7PeerFrames, FollowUpSlicesCarryNoMoreThanTheSliceDirectiveGives) {
  // The slice directive limits only the follow-ups: the first slice still holds 210 bytes, so 400
  // = 210 + 100 + 90.
  TResponder peer(Make("size 0x0012 400; slice 100"));
  peer.NewConnection();
  TBytes first = Sent(peer.Answer(SzlFirst(0x0012, 2)));
  const uint8_t unit = first[7 + 10 + 7];
  std::vector<size_t> slice_sizes = {first.size() - kFirstData};
  for (uint8_t seq = 3; seq < 10 && first[kLast] == 1; ++seq) {
    TBytes next = Sent(peer.Answer(SzlNext(unit, seq)));
    EXPECT_EQ(Word(next, kDlen), next.size() - kDlen - 2) << "an honest length";
    slice_sizes.push_back(next.size() - kDlen - 2);
    if (next[kLast] == 0) break;
  }
  EXPECT_EQ(slice_sizes, (std::vector<size_t>{210, 100, 90}));
}

// A length that lies by an amount, and the bytes it lies about, as the log names it.
TEST(S7PeerFrames, LengthsLieByTheAmountTheRuleGives) {
  TResponder peer(Make("ids 0x0011,0x0012; on directory dlen-=2 n-dr+=1"));
  peer.NewConnection();
  const TBytes directory = Sent(peer.Answer(SzlFirst(0x0000, 2)));
  // An honest directory of two IDs has 4 bytes of ID and index, 4 of header and 2 per ID, which is
  // 12. The rule takes 2 off the stated length, giving 10.
  EXPECT_EQ(Word(directory, kDlen), 4 + 4 + 2 * 2 - 2);
  EXPECT_EQ(Word(directory, kFirstData + 2), 3) << "the record count";
  EXPECT_EQ(directory.size(), kFirstData + 4 + 2 * 2) << "the bytes are the honest ones";
  const std::vector<std::string> log = peer.TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "request 1 szl id=0x0000 index=0x0000 bytes=8 ids=0x0011,0x0012 data=8");
  EXPECT_EQ(log[1], "  dlen-=2 n-dr+=1");
}

TEST(S7PeerFrames, RulesChangeOnlyTheSelectedAnswerAndKeepItsFrameConsistent) {
  TResponder peer(
      Make("on id=0x0012#2 last=1 dlen=2; on clock cut=3; on szl#1 fragments=3 extra=5"));
  peer.NewConnection();
  const TBytes clock = Sent(peer.Answer(Clock(1)));
  // The clock answer's 14 data bytes lose the 3 that the cut removes.
  EXPECT_EQ(clock.size(), 7u + 10 + 12 + 14 - 3);
  EXPECT_EQ(Word(clock, 2), clock.size()) << "the TPKT length follows a cut";

  // The first SZL read: three COTP fragments, only the last with end of transmission, then
  // five unsolicited bytes.
  const TBytes fragmented = Sent(peer.Answer(SzlFirst(0x0011, 2)));
  TBytes payload;
  std::vector<uint8_t> eot;
  size_t at = 0;
  // Frames are walked by their TPKT lengths while a version byte of 3 starts one; the unsolicited
  // bytes left over are expected to be 5 copies of 0xEE.
  while (at + 7 <= fragmented.size() && fragmented[at] == 3) {
    const size_t length = Word(fragmented, at + 2);
    eot.push_back(fragmented[at + 6]);
    payload.insert(payload.end(), fragmented.begin() + static_cast<long>(at + 7),
                   fragmented.begin() + static_cast<long>(at + length));
    at += length;
  }
  EXPECT_EQ(eot, (std::vector<uint8_t>{0x00, 0x00, 0x80}));
  EXPECT_EQ(TBytes(fragmented.begin() + static_cast<long>(at), fragmented.end()), TBytes(5, 0xEE));
  // A second responder without any on-rules supplies the unfragmented answer to compare the
  // reassembled payload against.
  TResponder plain(Make("size * 32"));
  plain.NewConnection();
  const TBytes whole = Sent(plain.Answer(SzlFirst(0x0011, 2)));
  EXPECT_EQ(payload, TBytes(whole.begin() + 7, whole.end())) << "the same PDU, reassembled";

  // The first read of 0x0012 must be untouched, because its rule selects only the second read.
  const TBytes first_read = Sent(peer.Answer(SzlFirst(0x0012, 3)));
  EXPECT_EQ(first_read[kLast], 0);
  EXPECT_EQ(Word(first_read, kDlen), 4 + 32);
  const TBytes second_read = Sent(peer.Answer(SzlFirst(0x0012, 4)));
  EXPECT_EQ(second_read[kLast], 1);
  // The length field is forced to 2 while the frame keeps its real bytes, which is why both reads
  // have the same size.
  EXPECT_EQ(Word(second_read, kDlen), 2);
  EXPECT_EQ(second_read.size(), first_read.size()) << "a field is set, the frame stays whole";
  EXPECT_EQ(Word(second_read, 2), second_read.size());
}

TEST(S7PeerFrames, FlowActionsBecomeSteps) {
  struct Case {
    const char* directive;
    std::vector<TStepKind> steps;
  };
  using K = TStepKind;
  // Dropping an answer yields no steps at all; a hangup still sends before closing, and a delay
  // pauses before the send.
  for (const Case& c : {Case{"on clock close", {K::skClose}}, Case{"on clock reset", {K::skReset}},
                        Case{"on clock silent", {K::skSilent}}, Case{"on clock drop", {}},
                        Case{"on clock hangup", {K::skSend, K::skClose}},
                        Case{"on clock delay=3500", {K::skPause, K::skSend}}}) {
    TResponder peer(Make(c.directive));
    peer.NewConnection();
    std::vector<K> kinds;
    for (const TStep& s : peer.Answer(Clock(1))) kinds.push_back(s.Kind);
    EXPECT_EQ(kinds, c.steps) << c.directive;
  }
}

TEST(S7PeerFrames, DrippingFragmentsGoOutApartAsTheSameBytes) {
  TResponder dripping(Make("on szl fragments=3 drip=400"));
  TResponder together(Make("on szl fragments=3"));
  dripping.NewConnection();
  together.NewConnection();
  const std::vector<TStep> steps = dripping.Answer(SzlFirst(0x0011, 2));
  // Three fragments with a 400 ms pause between each pair make five steps, with sends at even
  // positions.
  ASSERT_EQ(steps.size(), 5u);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i % 2) {
      EXPECT_EQ(steps[i].Kind, TStepKind::skPause) << i;
      EXPECT_EQ(steps[i].Ms, 400) << i;
    } else {
      ASSERT_EQ(steps[i].Kind, TStepKind::skSend) << i;
      EXPECT_EQ(Word(steps[i].Bytes, 2), steps[i].Bytes.size()) << "one whole fragment, " << i;
      EXPECT_EQ(steps[i].Bytes[6], i == 4 ? 0x80 : 0x00) << "end of transmission, " << i;
    }
  }
  EXPECT_EQ(Sent(steps), Sent(together.Answer(SzlFirst(0x0011, 2))));
}

TEST(S7PeerFrames, TheSameSeedGivesTheSameHostilePeer) {
  // Fuzzing every answer from a fixed seed over a connect and 19 alternating SZL reads must
  // reproduce byte for byte, and a different seed must change the bytes.
  auto run = [](uint64_t seed) {
    TScenario s;
    s.FuzzSeed = seed;
    s.FuzzPercent = 100;
    TResponder peer(s);
    peer.NewConnection();
    TBytes all = Sent(peer.Answer(kConnectRequest));
    for (uint8_t i = 1; i < 20; ++i) {
      TBytes b = Sent(peer.Answer(i % 2 ? SzlFirst(i, i) : SzlNext(1, i)));
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  };
  EXPECT_EQ(run(41), run(41));
  EXPECT_NE(run(41), run(42));
}

TEST(S7PeerFrames, RejectsDirectivesItCannotRead) {
  // Each of these must be rejected with a non-empty error, covering malformed ranges, missing
  // arguments, unknown selectors and actions, a zero occurrence, and out-of-range values.
  for (const char* bad : {"ids 0x0012-0x0011", "size 0x0011", "on sometimes close",
                          "on clock frobnicate", "on szl#0 close", "pdu 70000", "fuzz 1 101",
                          "clock 2024-02-29", "listen", "slice 0", "on szl dlen-=two"}) {
    TScenario s;
    std::string error;
    EXPECT_FALSE(AddDirectives(s, bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace s7peer
