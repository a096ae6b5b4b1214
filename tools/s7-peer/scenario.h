// What the scripted peer does: its directory, its SZLs, and rules that change its answers to
// chosen requests. A scenario is a list of directive lines, from a file or the command line:
//
//   ids LIST              the SZL directory, e.g. 0x0011,0x0012,0x0100-0x01FE (ranges inclusive)
//   size ID|* BYTES       the size of an SZL, its 4-byte header included (default 32 bytes)
//   pdu N                 the PDU length the peer grants (default 240)
//   slice BYTES           the most data bytes a follow-up slice carries (default: what the
//                         PDU holds), so that honest answers come in slices of that size
//   clock YYYY-MM-DD HH:MM:SS
//   on WHEN ACTION...     changes the answer to the requests that WHEN selects
//   fuzz SEED [PERCENT]   a random directory, and random faults in PERCENT of the answers
//
// WHEN is any, connect, negotiate, clock, szl (the first request of any SZL read), next (a
// follow-up request), directory (the read of SZL 0x0000, follow-ups included) or id=ID (the
// read of that SZL, follow-ups included), each optionally with #N: only the N-th of them.
//
// ACTIONs: close (instead of answering), hangup (answers, then closes), reset (TCP RST),
// silent (never answers again on this connection), drop (no answer to this request only),
// delay=MS, error=RET (an SZL refused with parameter error
// 0xD401 and return code RET), FIELD=VALUE (any named field of the answer, see frames.cpp:
// tpkt-len, cotp-type, cotp-eot, s7-parlen, s7-datalen, s7-seq, s7-error, pdu, par-err, last,
// ret, dlen, n-dr, ...), FIELD+=N / FIELD-=N (the field N more or less than the answer holds,
// so that a length can lie by the same amount whatever the size), cut=N / pad=N (N bytes fewer /
// more, the TPKT length following), truncate=N (only the first N bytes are sent), extra=N (N
// unsolicited bytes after the answer), fragments=N (the answer split into N COTP data fragments),
// drip=MS (with fragments=N: each fragment sent MS after the one before it), repeat=N (sent N
// times). Several directives may share one line, separated by ";".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frames.h"

namespace s7peer {

enum class TFlow { flAnswer, flClose, flReset, flSilent, flDrop, flAnswerThenClose };

// The changes to one answer, gathered from every rule that selects its request.
struct TPlan {
  TFlow Flow = TFlow::flAnswer;
  int DelayMs = 0;
  std::optional<uint8_t> Error;  // SZL refused with this return code
  std::vector<std::pair<std::string, uint32_t>> Fields;
  std::vector<std::pair<std::string, int32_t>> FieldOffsets;  // added to what the field holds
  int Cut = 0;
  int Pad = 0;
  std::optional<int> Truncate;
  int Extra = 0;
  int Fragments = 1;
  int DripMs = 0;  // the pause between two fragments
  int Repeat = 1;

  bool Changed() const;
  std::string Describe() const;  // "last=1 extra=512", for the log
  void Merge(const TPlan& other);
};

enum class TTarget { tgAny, tgConnect, tgNegotiate, tgClock, tgSzl, tgNext, tgRead };

struct TRule {
  TTarget Target = TTarget::tgAny;
  uint16_t Id = 0;     // tgRead: the SZL ID
  int Occurrence = 0;  // 0: every one
  TPlan Plan;
};

struct TScenario {
  std::vector<uint16_t> Directory = {0x0000, 0x0011, 0x0012, 0x0013, 0x0111, 0x0112};
  std::map<uint16_t, int> Sizes;
  int DefaultSize = 32;
  uint16_t Pdu = 240;
  int FollowUpSlice = 0;  // 0: as much as the PDU holds
  TClock Clock;
  std::vector<TRule> Rules;
  std::optional<uint64_t> FuzzSeed;
  int FuzzPercent = 20;

  int SizeOf(uint16_t id) const;
};

// Adds one directive line (or several separated by ";") to the scenario; false with `error`
// set when a directive cannot be read.
bool AddDirectives(TScenario& scenario, const std::string& text, std::string& error);

// A number in decimal or with 0x in hexadecimal.
std::optional<uint32_t> ParseNumber(const std::string& text);

}  // namespace s7peer
