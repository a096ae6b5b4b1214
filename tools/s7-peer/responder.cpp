#include "responder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace s7peer {
namespace {

constexpr uint16_t kSzlNotAvailable = 0xD401;
constexpr uint8_t kUnsolicitedByte = 0xEE;
constexpr uint8_t kFillerByte = 0xF1;
constexpr size_t kMaxIsoPayload = 4096;  // the most the client takes in one S7 PDU

std::string Id(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

bool IsDataFrame(const Bytes& b) { return b.size() > kDataHeaderSize && b[5] == kCotpData; }

Bytes DataFragment(const Bytes& payload, size_t from, size_t length, bool last) {
  const size_t size = kDataHeaderSize + length;
  Bytes out = {3, 0,         static_cast<uint8_t>(size >> 8),         static_cast<uint8_t>(size),
               2, kCotpData, static_cast<uint8_t>(last ? 0x80 : 0x00)};
  out.insert(out.end(), payload.begin() + static_cast<long>(from),
             payload.begin() + static_cast<long>(from + length));
  return out;
}

}  // namespace

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Responder::Responder(Scenario scenario)
    : scenario_(std::move(scenario)),
      rng_(scenario_.fuzz_seed.value_or(0)),
      fuzz_(scenario_.fuzz_seed.has_value()),
      granted_pdu_(scenario_.pdu) {
  if (fuzz_) RandomiseScenario();
}

void Responder::NewConnection() {
  read_ = Read{};
  granted_pdu_ = scenario_.pdu;
}

std::vector<std::string> Responder::TakeLog() { return std::exchange(log_, {}); }

std::vector<Step> Responder::Answer(const Bytes& bytes) {
  const int number = ++requests_;
  std::optional<Request> request = ParseRequest(bytes);
  if (!request) {
    log_.push_back(
        "request " + std::to_string(number) + " unreadable: " +
        Hex(Bytes(bytes.begin(), bytes.begin() + std::min<long>(16, std::ssize(bytes)))));
    return {{Step::Kind::kClose, {}, 0}};
  }
  ++kind_counts_[request->kind];
  std::string line = "request " + std::to_string(number) + " " + KindName(request->kind);
  if (request->kind == RequestKind::kSzlFirst) {
    read_ = Read{true, request->szl_id, request->szl_index, ++read_counts_[request->szl_id], {}, 0};
    read_.rest = request->szl_id == 0
                     ? DirectoryContents(scenario_.directory)
                     : SzlContents(request->szl_id, scenario_.SizeOf(request->szl_id));
    if (++next_unit_ == 0) next_unit_ = 1;
    read_.unit = next_unit_;
    line += " id=" + Id(request->szl_id) + " index=" + Id(request->szl_index);
  } else if (request->kind == RequestKind::kNegotiate) {
    line += " pdu=" + std::to_string(request->pdu_requested);
  }
  log_.push_back(line);

  Plan plan = PlanFor(*request, number);
  Frame frame = Build(*request, plan);
  // A fault in the connection phase costs the client its 2 s retry pause: half as often.
  const bool connecting =
      request->kind == RequestKind::kConnect || request->kind == RequestKind::kNegotiate;
  if (fuzz_ && rng_.Percent(connecting ? scenario_.fuzz_percent / 2 : scenario_.fuzz_percent))
    plan.Merge(RandomPlan(frame));
  if (plan.Changed()) log_.push_back("  " + plan.Describe());
  return Serialise(std::move(frame), plan);
}

Plan Responder::PlanFor(const Request& request, int request_number) {
  Plan plan;
  for (const Rule& rule : scenario_.rules) {
    bool selected = false;
    int occurrence = 0;
    switch (rule.target) {
      case Target::kAny:
        selected = true;
        occurrence = request_number;
        break;
      case Target::kConnect:
      case Target::kNegotiate:
      case Target::kClock:
      case Target::kSzl:
      case Target::kNext: {
        static const std::map<Target, RequestKind> kKinds = {
            {Target::kConnect, RequestKind::kConnect},
            {Target::kNegotiate, RequestKind::kNegotiate},
            {Target::kClock, RequestKind::kClock},
            {Target::kSzl, RequestKind::kSzlFirst},
            {Target::kNext, RequestKind::kSzlNext}};
        selected = request.kind == kKinds.at(rule.target);
        occurrence = kind_counts_[request.kind];
        break;
      }
      case Target::kRead:
        selected =
            (request.kind == RequestKind::kSzlFirst || request.kind == RequestKind::kSzlNext) &&
            read_.started && read_.id == rule.id;
        occurrence = read_.occurrence;
        break;
    }
    if (selected && (rule.occurrence == 0 || rule.occurrence == occurrence)) plan.Merge(rule.plan);
  }
  return plan;
}

size_t Responder::SliceRoom(bool first) const {
  const size_t pdu = std::clamp<size_t>(granted_pdu_, 64, kMaxIsoPayload);
  return pdu - kUserdataHeadSize - kAnswerParamsSize - 4 - (first ? 4 : 0);
}

Frame Responder::NextSlice(const Request& request, bool first) {
  const size_t take = std::min(SliceRoom(first), read_.rest.size());
  Bytes data(read_.rest.begin(), read_.rest.begin() + static_cast<long>(take));
  read_.rest.erase(read_.rest.begin(), read_.rest.begin() + static_cast<long>(take));
  // A follow-up after the last slice (the client was told "more" by a rule) gets a full slice
  // of filler, so that a client that never stops keeps receiving data.
  if (!first && take == 0) data.assign(SliceRoom(false), kFillerByte);
  return SzlAnswer(request, first, read_.id, read_.index, data, !read_.rest.empty(), read_.unit);
}

Frame Responder::Build(const Request& request, const Plan& plan) {
  switch (request.kind) {
    case RequestKind::kConnect:
      return ConnectConfirm(request);
    case RequestKind::kNegotiate:
      granted_pdu_ = scenario_.pdu;
      return NegotiateAnswer(request, scenario_.pdu);
    case RequestKind::kClock:
      return ClockAnswer(request, scenario_.clock);
    case RequestKind::kSzlFirst:
    case RequestKind::kSzlNext:
      if (plan.error) {
        read_.rest.clear();
        return SzlErrorAnswer(request, kSzlNotAvailable, *plan.error);
      }
      return NextSlice(request, request.kind == RequestKind::kSzlFirst);
    case RequestKind::kUnknown:
      break;
  }
  return {};
}

std::vector<Step> Responder::Serialise(Frame frame, const Plan& plan) {
  std::vector<Step> steps;
  if (plan.delay_ms > 0) steps.push_back({Step::Kind::kPause, {}, plan.delay_ms});
  switch (plan.flow) {
    case Flow::kClose:
      steps.push_back({Step::Kind::kClose, {}, 0});
      return steps;
    case Flow::kReset:
      steps.push_back({Step::Kind::kReset, {}, 0});
      return steps;
    case Flow::kSilent:
      steps.push_back({Step::Kind::kSilent, {}, 0});
      return steps;
    case Flow::kDrop:
      return steps;
    case Flow::kAnswer:
    case Flow::kAnswerThenClose:
      break;
  }
  if (frame.bytes.empty()) return steps;  // a request the peer does not know: no answer

  bool tpkt_length_set = false;
  for (const auto& [name, value] : plan.fields) {
    if (!frame.Set(name, value)) log_.push_back("  no field " + name + " in this answer");
    tpkt_length_set |= name == "tpkt-len";
  }
  if (plan.cut > 0)
    frame.bytes.resize(frame.bytes.size() - std::min<size_t>(frame.bytes.size(), plan.cut));
  if (plan.pad > 0) frame.bytes.insert(frame.bytes.end(), static_cast<size_t>(plan.pad), 0);
  if ((plan.cut > 0 || plan.pad > 0) && !tpkt_length_set) FixTpktLength(frame);

  Bytes once;
  if (plan.fragments > 1 && IsDataFrame(frame.bytes)) {
    const Bytes payload(frame.bytes.begin() + kDataHeaderSize, frame.bytes.end());
    const size_t n = std::min<size_t>(static_cast<size_t>(plan.fragments), payload.size());
    const size_t part = (payload.size() + n - 1) / n;
    for (size_t from = 0; from < payload.size(); from += part) {
      const size_t length = std::min(part, payload.size() - from);
      Bytes f = DataFragment(payload, from, length, from + length == payload.size());
      once.insert(once.end(), f.begin(), f.end());
    }
  } else {
    once = frame.bytes;
  }
  Bytes out;
  for (int i = 0; i < plan.repeat; ++i) out.insert(out.end(), once.begin(), once.end());
  if (plan.truncate) out.resize(std::min<size_t>(out.size(), static_cast<size_t>(*plan.truncate)));
  out.insert(out.end(), static_cast<size_t>(plan.extra), kUnsolicitedByte);
  steps.push_back({Step::Kind::kSend, std::move(out), 0});
  if (plan.flow == Flow::kAnswerThenClose) steps.push_back({Step::Kind::kClose, {}, 0});
  return steps;
}

void Responder::RandomiseScenario() {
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
    if (!ids.empty() && rng_.Percent(8)) {
      ids.push_back(ids[rng_.Below(static_cast<uint32_t>(ids.size()))]);  // the same ID again
    } else {
      ids.push_back(static_cast<uint16_t>(rng_.Percent(group0_percent) ? rng_.Below(256)
                                                                       : rng_.Below(65536)));
    }
  }
  scenario_.directory = ids;
  for (uint16_t id : ids) {
    const uint32_t r = rng_.Below(100);
    int size = 4 + static_cast<int>(rng_.Below(60));
    if (r < 15)
      size = 4 + static_cast<int>(rng_.Below(1000));
    else if (r < 20)
      size = static_cast<int>(rng_.Below(4));
    else if (r < 23)
      size = 2000 + static_cast<int>(rng_.Below(6000));
    else if (r < 24)
      size = 60000 + static_cast<int>(rng_.Below(5536));
    scenario_.sizes[id] = size;
  }
  const uint32_t p = rng_.Below(10);
  scenario_.pdu = p < 6 ? 240 : p < 8 ? 480 : p < 9 ? 960 : static_cast<uint16_t>(rng_.Below(1000));
  granted_pdu_ = scenario_.pdu;
}

Plan Responder::RandomPlan(const Frame& frame) {
  Plan plan;
  const int changes = 1 + static_cast<int>(rng_.Below(3));
  const uint32_t size = static_cast<uint32_t>(frame.bytes.size());
  for (int c = 0; c < changes; ++c) {
    const uint32_t pick = rng_.Below(100);
    if (pick < 45 && !frame.fields.empty()) {
      auto it = frame.fields.begin();
      std::advance(it, rng_.Below(static_cast<uint32_t>(frame.fields.size())));
      const uint32_t old = frame.Get(it->first).value_or(0);
      const uint32_t mask =
          it->second.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * it->second.width)) - 1;
      const uint32_t choices[] = {
          0,
          1,
          0xFF,
          0xFFFF,
          old + 1,
          old - 1,
          old ^ (1u << rng_.Below(8 * static_cast<uint32_t>(it->second.width))),
          static_cast<uint32_t>(rng_.Next())};
      plan.fields.emplace_back(it->first, choices[rng_.Below(8)] & mask);
    } else if (pick < 56 && size > 1) {
      plan.cut = 1 + static_cast<int>(rng_.Below(size - 1));
    } else if (pick < 64) {
      plan.pad = rng_.Percent(80) ? 1 + static_cast<int>(rng_.Below(64))
                                  : 4000 + static_cast<int>(rng_.Below(1000));
    } else if (pick < 72) {
      const uint32_t e = rng_.Below(3);
      plan.extra = e == 0 ? 512 : e == 1 ? 1024 : 1 + static_cast<int>(rng_.Below(600));
    } else if (pick < 79) {
      plan.fragments = 2 + static_cast<int>(rng_.Below(70));
    } else if (pick < 84) {
      plan.repeat = 2;
    } else if (pick < 89) {
      plan.flow = Flow::kAnswerThenClose;
    } else if (pick < 94) {
      plan.delay_ms += 1 + static_cast<int>(rng_.Below(30));
    } else {
      // What makes the client wait for its 3000 ms receive time-out, kept rare so that a run
      // takes a fraction of a second on average.
      switch (rng_.Below(6)) {
        case 0:
          plan.flow = Flow::kClose;
          break;
        case 1:
          plan.flow = Flow::kReset;
          break;
        case 2:
          plan.truncate = static_cast<int>(rng_.Below(size));
          break;
        case 3:
          plan.flow = Flow::kDrop;
          break;
        case 4:
          plan.flow = Flow::kSilent;
          break;
        default:
          plan.delay_ms += 3100;
          break;
      }
    }
  }
  return plan;
}

}  // namespace s7peer
