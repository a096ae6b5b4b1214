// What the monitoring-plugin flavour (ofNagios) gathers while the run goes. Its answer names the
// run's state on its first line, before any channel, so it is composed and written once, when
// the run is over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace szl {

// The plugin's states, as the monitoring server reads them from the exit code. A run of this
// sensor is never WARNING (1): it has no thresholds.
enum TPluginState {
  psOk = 0,        // the listing ended through its steps with no error
  psCritical = 2,  // an error while the run worked with the PLC
  psUnknown = 3,   // the run could not check the PLC: start-up error, trace file, fault
};

struct TPluginAnswer {
  // The status of a run that could not check the PLC; none while it could.
  std::optional<std::string> Unknown;
  std::vector<std::string> Errors;  // every error the run reported, trimmed, in order
  std::string Summary;              // the summary of a run without errors, trimmed
  // The lines after the status line, as written: the channels and the errors in the order of
  // the run.
  std::vector<std::string> Details;
  std::vector<std::string> Perfdata;  // one datum a channel, as written
};

}  // namespace szl
