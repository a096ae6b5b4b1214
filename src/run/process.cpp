#include "run/process.h"

#include <exception>
#include <string>

#include "base/run_settings.h"
#include "platform/fault.h"
#include "run/profile.h"
#include "run/run_sensor.h"
#include "run/start_up.h"

namespace szl {
namespace {

// One line, whatever the description holds.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return "szl-sensor: " + text + "\n";
}

void ReportFault(TPlatform& platform, const std::string& description) {
  try {
    // Whatever the run wrote before the fault goes out before the fault's line.
    platform.FlushStdout();
  } catch (const std::exception&) {
    // The run's own fault is the one to name.
  }
  try {
    platform.WriteStderr(OneLine(description));
  } catch (const std::exception&) {
    // Standard error is gone too; the exit code still tells.
  }
}

}  // namespace

int RunProcess(TPlatform& platform) {
  try {
    RunSettings settings(platform);
    if (StartUp(settings) && ReadProfile(settings)) RunSensor(settings);
    platform.FlushStdout();
    return 0;
  } catch (const TFault& fault) {
    ReportFault(platform, fault.what());
  } catch (const std::exception& e) {
    ReportFault(platform, std::string("unexpected fault: ") + e.what());
  }
  return 1;
}

}  // namespace szl
