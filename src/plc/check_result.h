// The one place where a library result code becomes the run's reaction.
#pragma once

#include <string_view>

#include "base/run_settings.h"

namespace szl {

// True exactly when `code` is 0, after the trace line "SPS <step>: OK". Otherwise traces the
// failure, reports it to the monitoring server and marks the run as failed.
bool CheckResult(RunSettings& settings, int code, std::string_view step);

}  // namespace szl
