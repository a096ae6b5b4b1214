// The scripted peer's protocol side, free of sockets: for each whole frame that the client sent
// it decides what goes back (bytes, pauses, a close or a reset), from the scenario and, in fuzz
// mode, from a seeded random source. The same scenario, seed and requests give the same answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frames.h"
#include "scenario.h"

namespace s7peer {

struct Step {
  enum class Kind { kSend, kPause, kClose, kReset, kSilent };
  Kind kind = Kind::kSend;
  Bytes bytes;  // kSend
  int ms = 0;   // kPause
};

// splitmix64: small, and the same sequence on every platform and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
  bool Percent(int p) { return static_cast<int>(Below(100)) < p; }

 private:
  uint64_t state_;
};

class Responder {
 public:
  explicit Responder(Scenario scenario);

  void NewConnection();
  std::vector<Step> Answer(const Bytes& frame);
  // What happened since the last call, one line per request, for the peer's log.
  std::vector<std::string> TakeLog();
  const Scenario& scenario() const { return scenario_; }

 private:
  struct Read {
    bool started = false;
    uint16_t id = 0;
    uint16_t index = 0;
    int occurrence = 0;  // the how-many-th read of this ID
    Bytes rest;          // contents not sent yet
    uint8_t unit = 0;
  };

  Plan PlanFor(const Request& request, int request_number);
  Frame Build(const Request& request, const Plan& plan);
  Frame NextSlice(const Request& request, bool first);
  std::vector<Step> Serialise(Frame frame, const Plan& plan);
  size_t SliceRoom(bool first) const;
  void RandomiseScenario();
  Plan RandomPlan(const Frame& frame);

  Scenario scenario_;
  Rng rng_;
  bool fuzz_;
  int requests_ = 0;
  std::map<RequestKind, int> kind_counts_;
  std::map<uint16_t, int> read_counts_;
  uint16_t granted_pdu_;
  Read read_;
  uint8_t next_unit_ = 0;
  std::vector<std::string> log_;
};

}  // namespace s7peer
