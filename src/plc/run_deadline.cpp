#include "plc/run_deadline.h"

#include <algorithm>
#include <string>

#include "output/monitor_output.h"
#include "output/trace_log.h"

namespace szl {
namespace {

// The library and the sensor each read their own clock, in whole milliseconds (on Windows two
// clocks of different sources), so a wait that the library ended at the deadline can end a
// millisecond or two before it by the sensor's clock.
constexpr int32_t kClockSlackMs = 10;

}  // namespace

int32_t RunTimeLeft(const RunSettings& settings) {
  const int64_t left =
      settings.RunTimeMs - kRunEndReserveMs - settings.System.MillisecondsSinceStart();
  return static_cast<int32_t>(std::clamp<int64_t>(left, 0, settings.RunTimeMs));
}

bool RunHasTimeFor(const RunSettings& settings, int32_t milliseconds) {
  return RunTimeLeft(settings) > milliseconds + kClockSlackMs;
}

bool ReportIfRunTimeUsedUp(RunSettings& settings, int32_t needed_ms) {
  if (RunHasTimeFor(settings, needed_ms)) return false;
  const std::string message =
      "Error 1009: Run time of " + std::to_string(settings.RunTimeMs / 1000) + " s used up...";
  TraceLine(settings, "SPS " + message);
  ReportError(settings, message);
  return true;
}

}  // namespace szl
