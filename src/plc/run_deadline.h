// The run's one bound: it ends by itself, with its whole output, within 45 s of the program's
// start, whatever the PLC does, so that the monitoring server (PRTG ends a sensor after 60 s by
// default) always gets a complete answer. The library cuts each of its waits to the deadline
// (kDeadlineParam); the steps begin no exchange once it has come, and a request that fails once
// it has come failed by it: the run reports that its time was used up, in place of the library's
// error, and asks the PLC nothing more. ExchangeWithPlc (plc/exchange.h) applies the rule to
// every exchange.
#pragma once

#include <cstdint>

#include "base/run_settings.h"

namespace szl {

inline constexpr int32_t kRunTimeMs = 45000;

// What is left of the run's time, in milliseconds: 0 once it is used up.
int32_t RunTimeLeft(const RunSettings& settings);

// True while more than `milliseconds` of the run's time are left, with a few milliseconds in
// hand by which the library's clock and the sensor's may disagree.
bool RunHasTimeFor(const RunSettings& settings, int32_t milliseconds = 0);

// When the run's time is used up, or leaves no more than `needed_ms` for a step about to begin:
// reports that the run's time is used up (one error line; the run is failed) and gives true.
// For ExchangeWithPlc, which every step's exchange goes through.
bool ReportIfRunTimeUsedUp(RunSettings& settings, int32_t needed_ms = 0);

}  // namespace szl
