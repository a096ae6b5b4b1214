// The monitor output on standard output, in the run's flavour (RunSettings.Flavour), from the
// first line to the last in every way a run can end. Every line ends with CR LF and holds
// exactly what these procedures give; a failed write is a TFault.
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
// flavour, outside any document.
void ReportTraceFileFailed(RunSettings& settings);

// The key of a channel in the line flavours: its name with blank / \ [ ] * ( ) : made "_".
std::string ChannelKey(std::string_view name);

}  // namespace szl
