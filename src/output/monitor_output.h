// The monitor output on standard output, in the run's flavour (RunSettings.Flavour, see
// base/output_flavour.h), from the first line to the last in every way a run can end. The steps
// of a run report through these procedures only; a failed write is a TFault.
//
// Until start-up chooses a flavour the run's is XML.
#pragma once

#include <string_view>

#include "base/output_flavour.h"
#include "base/run_settings.h"

namespace szl {

void BeginOutput(RunSettings& settings);
void EndOutput(RunSettings& settings);
void ReportChannel(RunSettings& settings, const TChannelRecord& channel);
void ReportSummary(RunSettings& settings, std::string_view text);
// The whole output of a run that ends before the PLC connection.
void ReportStartupError(RunSettings& settings, std::string_view message);
// An error in the middle of a run; marks the run as failed, and the run goes on.
void ReportError(RunSettings& settings, std::string_view message, TErrorCause cause = ecPlc);
// An error that ends the run at once: the error as ReportError writes it, then the end of the
// output, in place of EndOutput.
void ReportAbort(RunSettings& settings, std::string_view message);
// The whole output of a run whose trace file cannot be created: one line, the same in every
// line flavour, outside any document; in the plugin flavour the status of an UNKNOWN answer.
void ReportTraceFileFailed(RunSettings& settings);

// Once the run is over, whatever way it ended but a fault: a batch flavour writes its answer.
void FinishOutput(RunSettings& settings);
// A fault that no step handles ends the run: a batch flavour writes an answer for the fault in
// place of what the run had gathered; the line flavours have written theirs as the run went.
void ReportFaultInOutput(RunSettings& settings, std::string_view description);

// The process's exit code, as the run's flavour gives it, after FinishOutput and after
// ReportFaultInOutput.
int OutputExitCode(RunSettings& settings);
int FaultExitCode(RunSettings& settings);
// Whether the description of a fault goes to standard error as well, after ReportFaultInOutput.
bool FaultLineOnStderr(RunSettings& settings);

}  // namespace szl
