#include "output/monitor_output.h"

#include "base/texts.h"
#include "output/xml_output.h"

namespace szl {
namespace {

TOutputFlavour& OutputOf(RunSettings& settings) {
  if (!settings.Flavour) settings.Flavour = MakeXmlOutput();
  return *settings.Flavour;
}

}  // namespace

void BeginOutput(RunSettings& settings) { OutputOf(settings).Begin(settings); }

void EndOutput(RunSettings& settings) { OutputOf(settings).End(settings); }

void ReportChannel(RunSettings& settings, const TChannelRecord& channel) {
  ++settings.ChannelCount;
  OutputOf(settings).Channel(settings, channel);
}

void ReportSummary(RunSettings& settings, std::string_view text) {
  OutputOf(settings).Summary(settings, Trim(text));
}

void ReportStartupError(RunSettings& settings, std::string_view message) {
  OutputOf(settings).StartupError(settings, message);
}

void ReportError(RunSettings& settings, std::string_view message, TErrorCause cause) {
  settings.RunFailed = true;
  OutputOf(settings).Error(settings, Trim(message), cause);
}

void ReportAbort(RunSettings& settings, std::string_view message) {
  ReportError(settings, message);
  OutputOf(settings).EndAborted(settings);
}

void ReportTraceFileFailed(RunSettings& settings) {
  OutputOf(settings).TraceFileFailed(settings, "* Trace-File failed...");
}

void FinishOutput(RunSettings& settings) { OutputOf(settings).Finish(settings); }

void ReportFaultInOutput(RunSettings& settings, std::string_view description) {
  OutputOf(settings).Fault(settings, Trim(description));
}

int OutputExitCode(RunSettings& settings) { return OutputOf(settings).ExitCode(); }

int FaultExitCode(RunSettings& settings) { return OutputOf(settings).FaultExitCode(); }

bool FaultLineOnStderr(RunSettings& settings) { return OutputOf(settings).FaultLineOnStderr(); }

}  // namespace szl
