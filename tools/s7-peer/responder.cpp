/*
 * Turns each frame the client sent into a list of steps. Answer parses and logs the request,
 * PlanFor merges the plans of the scenario rules that select it, and Build makes a correct answer
 * from the request and the current SZL read in read_, so that "next" requests keep slicing the
 * same contents. In fuzz mode a random plan is merged in. Serialise then applies the plan to the
 * frame's bytes and to the order of sends, pauses and closes. Request numbers, per-kind counts,
 * per-ID read counts and the unit sequence run across connections; NewConnection resets only read_
 * and granted_pdu_.
 */
#include "responder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace s7peer {
namespace {

constexpr uint16_t kSzlNotAvailable = 0xD401;
constexpr uint8_t kUnsolicitedByte = 0xEE;
constexpr uint8_t kFillerByte = 0xF1;
// SliceRoom clamps the granted PDU to this, however large the negotiated length.
constexpr size_t kMaxIsoPayload = 4096;  // the most the client takes in one S7 PDU

std::string Id(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

// Byte 5 is the COTP type that follows the 4-byte TPKT header and the COTP length byte. At least
// one payload byte is required, so a frame cut down to its headers is sent whole rather than
// fragmented.
bool IsDataFrame(const TBytes& b) { return b.size() > kDataHeaderSize && b[5] == kCotpData; }

// Wraps payload[from, from + length) in its own TPKT and COTP DT header; the caller keeps that
// range inside payload. The TPKT length counts the 7 header bytes, so 10 payload bytes give 17.
// Only the last fragment has 0x80 in the byte after the COTP type.
TBytes DataFragment(const TBytes& payload, size_t from, size_t length, bool last) {
  const size_t size = kDataHeaderSize + length;
  TBytes out = {3, 0,         static_cast<uint8_t>(size >> 8),         static_cast<uint8_t>(size),
                2, kCotpData, static_cast<uint8_t>(last ? 0x80 : 0x00)};
  out.insert(out.end(), payload.begin() + static_cast<long>(from),
             payload.begin() + static_cast<long>(from + length));
  return out;
}

}  // namespace

uint64_t TRng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The initialisers after scenario_ read the moved-in scenario, which works because scenario_ is
// declared before rng_, fuzz_ and granted_pdu_. In fuzz mode the directory and PDU are overwritten
// here and sizes are set for each drawn ID, so those directives are replaced.
TResponder::TResponder(TScenario scenario)
    : scenario_(std::move(scenario)),
      rng_(scenario_.FuzzSeed.value_or(0)),
      fuzz_(scenario_.FuzzSeed.has_value()),
      granted_pdu_(scenario_.Pdu) {
  if (fuzz_) RandomiseScenario();
}

// Request numbers, kind counts, read counts and next_unit_ are kept, so rule occurrences count
// across reconnections.
void TResponder::NewConnection() {
  read_ = TRead{};
  granted_pdu_ = scenario_.Pdu;
}

// Hands over the collected lines and leaves the log empty.
std::vector<std::string> TResponder::TakeLog() { return std::exchange(log_, {}); }

std::vector<TStep> TResponder::Answer(const TBytes& bytes) {
  // Unreadable frames are counted too, so "any#N" refers to the N-th frame of the whole run.
  const int number = ++requests_;
  std::optional<TRequest> request = ParseRequest(bytes);
  // Only the first 16 bytes are logged. An unreadable frame always closes the connection, and no
  // rule or fuzz change applies to it.
  if (!request) {
    log_.push_back(
        "request " + std::to_string(number) + " unreadable: " +
        Hex(TBytes(bytes.begin(), bytes.begin() + std::min<long>(16, std::ssize(bytes)))));
    return {{TStepKind::skClose, {}, 0}};
  }
  // Counted before PlanFor, so the first request of a kind is occurrence 1.
  ++kind_counts_[request->Kind];
  std::string line = "request " + std::to_string(number) + " " + KindName(request->Kind);
  if (request->Kind == TRequestKind::rkSzlFirst) {
    // A first SZL request always starts a new read: Occurrence is the count of reads of this ID so
    // far, this one included, and Rest holds the whole contents.
    read_ = TRead{true, request->SzlId, request->SzlIndex, ++read_counts_[request->SzlId], {}, 0};
    read_.Rest = request->SzlId == 0
                     ? DirectoryContents(scenario_.Directory)
                     : SzlContents(request->SzlId, scenario_.SizeOf(request->SzlId));
    // The unit sequence runs 1 to 255 and skips 0 when it wraps: after 255 comes 1.
    if (++next_unit_ == 0) next_unit_ = 1;
    read_.Unit = next_unit_;
    // What the peer holds for the read, so that a log tells a value made up from the truth.
    line += " id=" + Id(request->SzlId) + " index=" + Id(request->SzlIndex) +
            " bytes=" + std::to_string(read_.Rest.size());
    if (request->SzlId == 0) {
      line += " ids=";
      for (size_t i = 0; i < scenario_.Directory.size(); ++i)
        line += (i ? "," : "") + Id(scenario_.Directory[i]);
    }
  } else if (request->Kind == TRequestKind::rkNegotiate) {
    line += " pdu=" + std::to_string(request->PduRequested);
  }
  // The plan comes before the frame because Build reads plan.Error.
  TPlan plan = PlanFor(*request, number);
  TFrame frame = Build(*request, plan);
  // The SZL's bytes this answer carries as built, before any change: what an answer can hold
  // that no length lies about.
  if (auto dlen = frame.Get("dlen");
      dlen && frame.Get("ret") == kSzlDataOk &&
      (request->Kind == TRequestKind::rkSzlFirst || request->Kind == TRequestKind::rkSzlNext))
    line += " data=" + std::to_string(*dlen - (request->Kind == TRequestKind::rkSzlFirst ? 4 : 0));
  log_.push_back(line);
  // A fault in the connection phase costs the client its 2 s retry pause: half as often.
  const bool connecting =
      request->Kind == TRequestKind::rkConnect || request->Kind == TRequestKind::rkNegotiate;
  // The random plan is drawn against the correct frame and merged after the rules, so its flow and
  // truncation override theirs. With a percentage of 20, connect and negotiate requests get
  // changes 10% of the time.
  if (fuzz_ && rng_.Percent(connecting ? scenario_.FuzzPercent / 2 : scenario_.FuzzPercent))
    plan.Merge(RandomPlan(frame));
  // Nothing is logged for an unchanged answer.
  if (plan.Changed()) log_.push_back("  " + plan.Describe());
  return Serialise(std::move(frame), plan);
}

// Every rule that selects the request is merged, in scenario order, so later rules win where Merge
// replaces a value. An occurrence of 0 matches every time. For tgRead, the occurrence is the
// read's, and a rule hits the first request and every next request of that read. For example, "on
// id=0x0012#2 ..." changes each slice of the second read of 0x0012.
TPlan TResponder::PlanFor(const TRequest& request, int request_number) {
  TPlan plan;
  for (const TRule& rule : scenario_.Rules) {
    bool selected = false;
    int occurrence = 0;
    switch (rule.Target) {
      case TTarget::tgAny:
        selected = true;
        occurrence = request_number;
        break;
      case TTarget::tgConnect:
      case TTarget::tgNegotiate:
      case TTarget::tgClock:
      case TTarget::tgSzl:
      case TTarget::tgNext: {
        static const std::map<TTarget, TRequestKind> kKinds = {
            {TTarget::tgConnect, TRequestKind::rkConnect},
            {TTarget::tgNegotiate, TRequestKind::rkNegotiate},
            {TTarget::tgClock, TRequestKind::rkClock},
            {TTarget::tgSzl, TRequestKind::rkSzlFirst},
            {TTarget::tgNext, TRequestKind::rkSzlNext}};
        selected = request.Kind == kKinds.at(rule.Target);
        // Only used when selected, in which case it is the count for the rule's own kind.
        occurrence = kind_counts_[request.Kind];
        break;
      }
      case TTarget::tgRead:
        selected =
            (request.Kind == TRequestKind::rkSzlFirst || request.Kind == TRequestKind::rkSzlNext) &&
            read_.Started && read_.Id == rule.Id;
        occurrence = read_.Occurrence;
        break;
    }
    if (selected && (rule.Occurrence == 0 || rule.Occurrence == occurrence)) plan.Merge(rule.Plan);
  }
  return plan;
}

// Room for SZL bytes in one answer: the PDU minus the userdata header (10), the answer parameters
// (12) and 4 more bytes, and a further 4 on a first slice for the ID and index. With 240 this
// gives 210 on a first slice and 214 after that. The lower clamp of 64 keeps the subtraction from
// wrapping for a small or zero PDU, which fuzz mode can draw. The "slice" directive caps only
// follow-up slices.
size_t TResponder::SliceRoom(bool first) const {
  const size_t pdu = std::clamp<size_t>(granted_pdu_, 64, kMaxIsoPayload);
  const size_t room = pdu - kUserdataHeadSize - kAnswerParamsSize - 4 - (first ? 4 : 0);
  if (first || scenario_.FollowUpSlice == 0) return room;
  return std::min(room, static_cast<size_t>(scenario_.FollowUpSlice));
}

TFrame TResponder::NextSlice(const TRequest& request, bool first) {
  // "More" is set whenever bytes remain after this slice. An SZL with no contents gives a first
  // slice with no data and no more.
  const size_t take = std::min(SliceRoom(first), read_.Rest.size());
  TBytes data(read_.Rest.begin(), read_.Rest.begin() + static_cast<long>(take));
  read_.Rest.erase(read_.Rest.begin(), read_.Rest.begin() + static_cast<long>(take));
  // A follow-up after the last slice (the client was told "more" by a rule) gets a full slice
  // of filler, so that a client that never stops keeps receiving data.
  if (!first && take == 0) data.assign(SliceRoom(false), kFillerByte);
  return SzlAnswer(request, first, read_.Id, read_.Index, data, !read_.Rest.empty(), read_.Unit);
}

// A negotiation grants the scenario's PDU, whatever the client asked for, and later slices are
// sized from it.
TFrame TResponder::Build(const TRequest& request, const TPlan& plan) {
  switch (request.Kind) {
    case TRequestKind::rkConnect:
      return ConnectConfirm(request);
    case TRequestKind::rkNegotiate:
      granted_pdu_ = scenario_.Pdu;
      return NegotiateAnswer(request, scenario_.Pdu);
    case TRequestKind::rkClock:
      return ClockAnswer(request, scenario_.Clock);
    case TRequestKind::rkSzlFirst:
    case TRequestKind::rkSzlNext:
      if (plan.Error) {
        // An error ends the read: a later next request of it finds nothing left and gets filler.
        read_.Rest.clear();
        return SzlErrorAnswer(request, kSzlNotAvailable, *plan.Error);
      }
      return NextSlice(request, request.Kind == TRequestKind::rkSzlFirst);
    case TRequestKind::rkUnknown:
      break;
  }
  // An empty frame, which Serialise takes as "no answer".
  return {};
}

std::vector<TStep> TResponder::Serialise(TFrame frame, const TPlan& plan) {
  std::vector<TStep> steps;
  // A delay always comes first, before any close, reset, silence or answer.
  if (plan.DelayMs > 0) steps.push_back({TStepKind::skPause, {}, plan.DelayMs});
  switch (plan.Flow) {
    case TFlow::flClose:
      steps.push_back({TStepKind::skClose, {}, 0});
      return steps;
    case TFlow::flReset:
      steps.push_back({TStepKind::skReset, {}, 0});
      return steps;
    case TFlow::flSilent:
      steps.push_back({TStepKind::skSilent, {}, 0});
      return steps;
    case TFlow::flDrop:
      // A drop sends nothing at all; only the delay's pause, if any, is returned.
      return steps;
    case TFlow::flAnswer:
    case TFlow::flAnswerThenClose:
      break;
  }
  // This return comes before the close of a hangup too.
  if (frame.Bytes.empty()) return steps;  // a request the peer does not know: no answer

  bool tpkt_length_set = false;
  // Absolute values are written before offsets, so an offset moves from the value just set.
  // Setting tpkt-len by either form stops the cut or pad below from fixing it.
  for (const auto& [name, value] : plan.Fields) {
    if (!frame.Set(name, value)) log_.push_back("  no field " + name + " in this answer");
    tpkt_length_set |= name == "tpkt-len";
  }
  for (const auto& [name, offset] : plan.FieldOffsets) {
    const std::optional<uint32_t> held = frame.Get(name);
    if (!held || !frame.Set(name, *held + static_cast<uint32_t>(offset)))
      log_.push_back("  no field " + name + " in this answer");
    tpkt_length_set |= name == "tpkt-len";
  }
  // A cut larger than the frame leaves it empty; padding adds zero bytes.
  if (plan.Cut > 0)
    frame.Bytes.resize(frame.Bytes.size() - std::min<size_t>(frame.Bytes.size(), plan.Cut));
  if (plan.Pad > 0) frame.Bytes.insert(frame.Bytes.end(), static_cast<size_t>(plan.Pad), 0);
  if ((plan.Cut > 0 || plan.Pad > 0) && !tpkt_length_set) FixTpktLength(frame);

  // The answer in parts: one, or one per COTP fragment when they drip (sent apart, with a pause
  // between them).
  std::vector<TBytes> once(1);
  // The payload after the 7 header bytes is split into n parts of the rounded-up size, and each
  // part gets a freshly built header, so header field changes do not carry over. n is capped at
  // the payload size so every part has at least one byte, and rounding can give fewer parts: 9
  // bytes in 4 parts of 3 give three fragments. Without drip, all fragments go into one part.
  if (plan.Fragments > 1 && IsDataFrame(frame.Bytes)) {
    const TBytes payload(frame.Bytes.begin() + kDataHeaderSize, frame.Bytes.end());
    const size_t n = std::min<size_t>(static_cast<size_t>(plan.Fragments), payload.size());
    const size_t part = (payload.size() + n - 1) / n;
    for (size_t from = 0; from < payload.size(); from += part) {
      const size_t length = std::min(part, payload.size() - from);
      TBytes f = DataFragment(payload, from, length, from + length == payload.size());
      if (plan.DripMs > 0 && !once.back().empty()) once.emplace_back();
      once.back().insert(once.back().end(), f.begin(), f.end());
    }
  } else {
    once.back() = frame.Bytes;
  }
  std::vector<TBytes> parts;
  // Each repetition copies all the parts, fragments and drip split included.
  for (int i = 0; i < plan.Repeat; ++i) parts.insert(parts.end(), once.begin(), once.end());
  // Keeps the first N bytes across the parts in order; later parts become empty but are still
  // sent. For example, truncate=10 over parts of 7 and 17 bytes keeps 7 and 3.
  if (plan.Truncate) {
    size_t keep = static_cast<size_t>(*plan.Truncate);
    for (TBytes& p : parts) {
      const size_t take = std::min(keep, p.size());
      p.resize(take);
      keep -= take;
    }
  }
  // Added after truncation, so the extra bytes always go out, at the end of the last part.
  parts.back().insert(parts.back().end(), static_cast<size_t>(plan.Extra), kUnsolicitedByte);
  // With drip, each part is its own send, with a pause between parts but none before the first.
  if (plan.DripMs > 0) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) steps.push_back({TStepKind::skPause, {}, plan.DripMs});
      steps.push_back({TStepKind::skSend, std::move(parts[i]), 0});
    }
  } else {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    steps.push_back({TStepKind::skSend, std::move(out), 0});
  }
  if (plan.Flow == TFlow::flAnswerThenClose) steps.push_back({TStepKind::skClose, {}, 0});
  return steps;
}

// Draws a directory, a size for each ID and a PDU. Of ten cases, 0 gives an empty directory, 1
// gives a single ID, 6 gives 255 IDs, 7 gives 256 to 305, 8 gives 1 to 255, and the rest give 1 to
// 20.
void TResponder::RandomiseScenario() {
  std::vector<uint16_t> ids;
  size_t count = 0;
  switch (rng_.Below(10)) {
    case 0:
      count = 0;
      break;
    case 1:
      count = 1;
      break;
    case 6:
      count = 255;
      break;
    case 7:
      count = 256 + rng_.Below(50);
      break;
    case 8:
      count = 1 + rng_.Below(255);
      break;
    default:
      count = 1 + rng_.Below(20);
      break;
  }
  // Long directories hold mostly other groups, so that a run reads a few dozen SZLs at most.
  const int group0_percent = count > 40 ? 8 : 70;
  for (size_t i = 0; i < count; ++i) {
    // Once there is an ID, each further one repeats an earlier one 8% of the time; a repeated ID
    // gets the size drawn last for it.
    if (!ids.empty() && rng_.Percent(8)) {
      ids.push_back(ids[rng_.Below(static_cast<uint32_t>(ids.size()))]);  // the same ID again
    } else {
      ids.push_back(static_cast<uint16_t>(rng_.Percent(group0_percent) ? rng_.Below(256)
                                                                       : rng_.Below(65536)));
    }
  }
  scenario_.Directory = ids;
  for (uint16_t id : ids) {
    const uint32_t r = rng_.Below(100);
    // This draw is always made, even when one of the cases below replaces it. The cases are: 15% 4
    // to 1003 bytes, 5% 0 to 3 (less than the 4-byte header), 3% 2000 to 7999, 1% 60000 to 65535,
    // and 4 to 63 otherwise.
    int size = 4 + static_cast<int>(rng_.Below(60));
    if (r < 15)
      size = 4 + static_cast<int>(rng_.Below(1000));
    else if (r < 20)
      size = static_cast<int>(rng_.Below(4));
    else if (r < 23)
      size = 2000 + static_cast<int>(rng_.Below(6000));
    else if (r < 24)
      size = 60000 + static_cast<int>(rng_.Below(5536));
    scenario_.Sizes[id] = size;
  }
  const uint32_t p = rng_.Below(10);
  // 60% 240, 20% 480, 10% 960, and 10% anything from 0 to 999.
  scenario_.Pdu = p < 6 ? 240 : p < 8 ? 480 : p < 9 ? 960 : static_cast<uint16_t>(rng_.Below(1000));
  granted_pdu_ = scenario_.Pdu;
}

// Draws one to three changes against the unchanged frame, each from a 0 to 99 pick in bands. A
// band whose frame condition fails falls through to the next test, so a pick below 15 on a frame
// without length fields can still change a field. Delays add up and fields append, while later
// cuts, flows and similar values replace earlier ones.
TPlan TResponder::RandomPlan(const TFrame& frame) {
  TPlan plan;
  const int changes = 1 + static_cast<int>(rng_.Below(3));
  const uint32_t size = static_cast<uint32_t>(frame.Bytes.size());
  for (int c = 0; c < changes; ++c) {
    const uint32_t pick = rng_.Below(100);
    // The lengths and counts that say how much the answer holds: each a little more or less
    // than it holds, or a small number, so that lengths which disagree with the bytes come often.
    static const char* const kLengths[] = {"tpkt-len", "s7-parlen", "s7-datalen",
                                           "dlen",     "lenthdr",   "n-dr"};
    std::vector<std::string> lengths;
    for (const char* name : kLengths)
      if (frame.Fields.count(name)) lengths.emplace_back(name);
    if (pick < 15 && !lengths.empty()) {
      const std::string& name = lengths[rng_.Below(static_cast<uint32_t>(lengths.size()))];
      // A length field changes by 1 to 4 bytes 70% of the time and by up to 300 otherwise. One
      // time in five it gets an absolute value from 0 to 11 instead.
      const int32_t by = 1 + static_cast<int32_t>(rng_.Below(rng_.Percent(70) ? 4 : 300));
      if (rng_.Percent(20))
        plan.Fields.emplace_back(name, rng_.Below(12));
      else
        plan.FieldOffsets.emplace_back(name, rng_.Percent(50) ? by : -by);
    } else if (pick < 45 && !frame.Fields.empty()) {
      auto it = frame.Fields.begin();
      std::advance(it, rng_.Below(static_cast<uint32_t>(frame.Fields.size())));
      const uint32_t old = frame.Get(it->first).value_or(0);
      // A width of 4 takes the full mask because shifting a 32-bit value by 32 is undefined. For
      // width 1 and an old value of 0, old - 1 masks to 0xFF.
      const uint32_t mask =
          it->second.Width >= 4 ? 0xFFFFFFFFu : (1u << (8 * it->second.Width)) - 1;
      const uint32_t choices[] = {
          0,
          1,
          0xFF,
          0xFFFF,
          old + 1,
          old - 1,
          old ^ (1u << rng_.Below(8 * static_cast<uint32_t>(it->second.Width))),
          static_cast<uint32_t>(rng_.Next())};
      plan.Fields.emplace_back(it->first, choices[rng_.Below(8)] & mask);
    } else if (pick < 56 && size > 1) {
      // Between 1 and size - 1 bytes, so at least one byte remains.
      plan.Cut = 1 + static_cast<int>(rng_.Below(size - 1));
    } else if (pick < 64) {
      plan.Pad = rng_.Percent(80) ? 1 + static_cast<int>(rng_.Below(64))
                                  : 4000 + static_cast<int>(rng_.Below(1000));
    } else if (pick < 72) {
      const uint32_t e = rng_.Below(3);
      plan.Extra = e == 0 ? 512 : e == 1 ? 1024 : 1 + static_cast<int>(rng_.Below(600));
    } else if (pick < 79) {
      plan.Fragments = 2 + static_cast<int>(rng_.Below(70));
    } else if (pick < 84) {
      plan.Repeat = 2;
    } else if (pick < 89) {
      plan.Flow = TFlow::flAnswerThenClose;
    } else if (pick < 94) {
      plan.DelayMs += 1 + static_cast<int>(rng_.Below(30));
    } else {
      // What makes the client wait for its 3000 ms receive time-out, kept rare so that a run
      // takes a fraction of a second on average.
      switch (rng_.Below(6)) {
        case 0:
          plan.Flow = TFlow::flClose;
          break;
        case 1:
          plan.Flow = TFlow::flReset;
          break;
        case 2:
          // From 0 to size - 1 bytes; an empty frame gives 0.
          plan.Truncate = static_cast<int>(rng_.Below(size));
          break;
        case 3:
          plan.Flow = TFlow::flDrop;
          break;
        case 4:
          plan.Flow = TFlow::flSilent;
          break;
        default:
          plan.DelayMs += 3100;
          break;
      }
    }
  }
  return plan;
}

}  // namespace s7peer
