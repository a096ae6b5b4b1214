// A scriptable stand-in for Snap7's client C API, linked into the unit tests in place of the
// real library. It reaches what a real PLC cannot easily produce (negative codes, a failing
// error-text call, a connection that reports itself down after a successful connect, ...) and
// records every call with its arguments, in order.
#pragma once

#include <snap7.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace szl::test {

inline constexpr S7Object kFakeHandle = 0x5A7;

struct FakeSzlRead {
  int result = 0;
  int size = 0;
  int ms = 0;  // how long the read takes (see FakeSnap7::elapsed_ms)
};

struct FakeErrorText {
  int result = 0;
  std::string bytes;  // copied into the caller's buffer as they are (at most its length)
};

struct FakeSnap7 {
  std::vector<std::string> calls;  // e.g. "Cli_ConnectTo(1447,10.0.0.5,0,2)"
  int creates = 0;
  bool create_fails = false;  // Cli_Create gives no client, as our Snap7 does without memory
  int destroys = 0;
  // The clock that the calls below that take time move on, such as MemoryPlatform::elapsed_ms.
  int64_t* elapsed_ms = nullptr;

  std::deque<int> connect_to_results;  // one per Cli_ConnectTo; 0 when empty
  std::deque<int> connect_to_ms;       // how long each Cli_ConnectTo takes; 0 when empty
  std::deque<bool> connected_answers;  // one per Cli_GetConnected; true when empty
  int get_connected_result = 0;
  int connect_result = 0;
  int connect_ms = 0;
  int requested_pdu = 480;
  int negotiated_pdu = 240;
  int pdu_result = 0;

  int clock_result = 0;
  int clock_ms = 0;
  bool clock_fills = true;    // false: answers clock_result without touching the record
  bool clock_throws = false;  // the call raises a fault
  tm clock{};

  int list_result = 0;
  int list_ms = 0;
  std::vector<uint16_t> list_ids;
  std::optional<int> list_count;  // the count handed back, when it is not list_ids.size()

  std::map<int, FakeSzlRead> szl_reads;  // by SZL ID; an unknown ID answers 0 with 16 bytes

  int set_param_result = 0;

  std::map<int, FakeErrorText> error_texts;  // by code; an unknown code answers "text of <code>"
};

// A PLC clock record (fields as in struct tm: years since 1900, month 0-11).
inline tm ClockRecord(int year, int month, int day, int hour, int minute, int second) {
  tm record{};
  record.tm_year = year;
  record.tm_mon = month;
  record.tm_mday = day;
  record.tm_hour = hour;
  record.tm_min = minute;
  record.tm_sec = second;
  return record;
}

// The fake's state, reset by ResetFake() (each test fixture does so).
FakeSnap7& Fake();
void ResetFake();

}  // namespace szl::test
