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

enum class TStepKind { skSend, skPause, skClose, skReset, skSilent };

struct TStep {
  TStepKind Kind = TStepKind::skSend;
  TBytes Bytes;  // skSend
  int Ms = 0;    // kPause
};

// splitmix64: small, and the same sequence on every platform and standard library.
class TRng {
 public:
  explicit TRng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
  bool Percent(int p) { return static_cast<int>(Below(100)) < p; }

 private:
  uint64_t state_;
};

class TResponder {
 public:
  explicit TResponder(TScenario scenario);

  void NewConnection();
  std::vector<TStep> Answer(const TBytes& frame);
  // What happened since the last call, one line per request, for the peer's log.
  std::vector<std::string> TakeLog();
  const TScenario& Scenario() const { return scenario_; }

 private:
  struct TRead {
    bool Started = false;
    uint16_t Id = 0;
    uint16_t Index = 0;
    int Occurrence = 0;  // the how-many-th read of this ID
    TBytes Rest;         // contents not sent yet
    uint8_t Unit = 0;
  };

  TPlan PlanFor(const TRequest& request, int request_number);
  TFrame Build(const TRequest& request, const TPlan& plan);
  TFrame NextSlice(const TRequest& request, bool first);
  std::vector<TStep> Serialise(TFrame frame, const TPlan& plan);
  size_t SliceRoom(bool first) const;
  void RandomiseScenario();
  TPlan RandomPlan(const TFrame& frame);

  TScenario scenario_;
  TRng rng_;
  bool fuzz_;
  int requests_ = 0;
  std::map<TRequestKind, int> kind_counts_;
  std::map<uint16_t, int> read_counts_;
  uint16_t granted_pdu_;
  TRead read_;
  uint8_t next_unit_ = 0;
  std::vector<std::string> log_;
};

}  // namespace s7peer
