// The monitor output on standard output, in the run's flavour (RunSettings.Flavour), from the
// first line to the last in every way a run can end. Every line ends with CR LF and holds
// exactly what these procedures give; a failed write is a TFault.
//
// The plugin flavour (ofNagios) is the one exception: its answer begins with the run's state,
// so these procedures gather it in RunSettings.Plugin, and WritePluginAnswer writes it whole
// once the run is over, with LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "base/run_settings.h"

namespace szl {

void BeginOutput(RunSettings& settings);
void EndOutput(RunSettings& settings);
void ReportChannel(RunSettings& settings, std::string_view name, std::string_view value,
                   std::string_view unit);
void ReportSummary(RunSettings& settings, std::string_view text);
// The whole output of a run that ends before the PLC connection.
void ReportStartupError(RunSettings& settings, std::string_view message);
// An error in the middle of a run; marks the run as failed, and the run goes on.
void ReportError(RunSettings& settings, std::string_view message);
// An error that ends the run at once: the error as ReportError writes it, then the end of the
// output, in place of EndOutput.
void ReportAbort(RunSettings& settings, std::string_view message);
// The whole output of a run whose trace file cannot be created: one line, the same in every
// flavour, outside any document; in the plugin flavour the status of an UNKNOWN answer.
void ReportTraceFileFailed(RunSettings& settings);

// The plugin flavour's state: UNKNOWN once the run could not check the PLC, else CRITICAL after
// any error, else OK.
TPluginState PluginState(const TPluginAnswer& answer);
// Writes the plugin flavour's whole answer, once the run is over; nothing in the other flavours,
// which wrote theirs as the run went.
void WritePluginAnswer(RunSettings& settings);
// A fault that no step handles ends the run: in the plugin flavour, writes an UNKNOWN answer
// whose status is the fault's description, in place of what the run had gathered; nothing in
// the other flavours.
void ReportFaultInPluginAnswer(RunSettings& settings, std::string_view description);

// The key of a channel in the line flavours: its name with blank / \ [ ] * ( ) : made "_".
std::string ChannelKey(std::string_view name);

}  // namespace szl
