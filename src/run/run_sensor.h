// The working half of a run: identity and parameter trace, client, output frame, connection,
// PLC clock, listing, summary, and the close-down in a fixed order.
#pragma once

#include <string>

#include "base/run_settings.h"
#include "plc/snap7.h"

namespace szl {

void RunSensor(RunSettings& settings);

// Ends a run early: reports the message, closes the output document and disconnects. The
// caller then frees the client and closes the trace file, as at every run's end.
void AbortRun(RunSettings& settings, TS7Client& client, const std::string& message);

// The form of the parameter string that the trace shows.
std::string ParamsDisplayText(const RunSettings& settings);

}  // namespace szl
