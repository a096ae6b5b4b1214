// The run's one bound: it ends by itself, with its whole output, within its time of the program's
// start (RunSettings.RunTimeMs: "Timeout=N", else 45 s), whatever the PLC does, so that the
// monitoring server, which ends a sensor at a time-out of its own, always gets a complete answer.
// The library cuts each of its waits to the deadline (kDeadlineParam); the steps begin no
// exchange once it has come, and a request that fails once it has come failed by it: the run
// reports that its time was used up, in place of the library's error, and asks the PLC nothing
// more. ExchangeWithPlc (plc/exchange.h) applies the rule to every exchange.
#pragma once

#include <cstdint>

#include "base/run_settings.h"

namespace szl {

// The last of the run's time is kept for its end, after the last exchange: the disconnect, the
// output and the process's exit, so that the process, not only its exchanges, ends within the
// run's time. A wait cut to the deadline also ends a little after it (the system's wake-up).
inline constexpr int32_t kRunEndReserveMs = 100;

// What is left of the run's time for exchanges and pauses, in milliseconds, its end's reserve
// taken off: 0 once it is used up.
int32_t RunTimeLeft(const RunSettings& settings);

// True while more than `milliseconds` of the run's time are left, with a few milliseconds in
// hand by which the library's clock and the sensor's may disagree.
bool RunHasTimeFor(const RunSettings& settings, int32_t milliseconds = 0);

// When the run's time is used up, or leaves no more than `needed_ms` for a step about to begin:
// reports that the run's time is used up (one error line; the run is failed) and gives true.
// For ExchangeWithPlc, which every step's exchange goes through.
bool ReportIfRunTimeUsedUp(RunSettings& settings, int32_t needed_ms = 0);

}  // namespace szl
