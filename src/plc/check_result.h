// The one place where a library result code becomes the run's reaction.
#pragma once

#include <string_view>

#include "base/output_flavour.h"
#include "base/run_settings.h"

namespace szl {

// True exactly when `code` is 0, after the trace line "SPS <step>: OK". Otherwise traces the
// failure, reports it to the monitoring server as owed to `cause` and marks the run as failed.
bool CheckResult(RunSettings& settings, int code, std::string_view step, TErrorCause cause = ecPlc);

// What a library result code says about one request.
enum class TResultClass {
  rcSuccess,      // 0
  rcTransport,    // the connection failed: TCP or ISO part set (broken, timed out, a bad frame)
  rcCpuRefusal,   // the CPU answered with a refusal (such as "CPU : Item not available")
  rcClientError,  // the library could not use the answer, or failed itself (negative codes)
};

TResultClass ClassifyResult(int code);

}  // namespace szl
