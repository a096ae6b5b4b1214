#include "run/run_sensor.h"

#include "output/monitor_output.h"
#include "output/trace_log.h"
#include "plc/check_result.h"
#include "plc/connect_plc.h"
#include "plc/snap7.h"
#include "run/date_time.h"
#include "run/texts.h"
#include "szl/szl_channels.h"

namespace szl {
namespace {

void CloseTrace(RunSettings& settings) {
  if (settings.TraceOn) settings.TraceFile.reset();
}

// False when the read raised a fault and the run was aborted.
bool ReadPlcClock(RunSettings& settings) {
  try {
    // The result code is not examined: on an error the clock keeps its value.
    settings.Client->GetPlcDateTime(settings.PlcClock);
  } catch (...) {
    AbortRun(settings, "Error 1008: SPS Date/Time failed...");
    return false;
  }
  TraceLine(settings, "PDU Date/Time: " + FormatDate(settings.PlcClock) + " " +
                          FormatTime(settings.PlcClock).substr(0, 5));
  return true;
}

}  // namespace

std::string ParamsDisplayText(const RunSettings& settings) {
  std::string text = settings.Params;
  text = text.substr(0, text.find(" #"));
  text = text.substr(0, text.find(" ("));
  if (StartsWith(text, "(Par")) text.clear();
  constexpr std::string_view kProfiler = "Profiler.Prf";
  if (StartsWith(text, kProfiler)) text = settings.ProfileLabel + text.substr(kProfiler.size(), 99);
  return text;
}

void AbortRun(RunSettings& settings, const std::string& message) {
  settings.RunFailed = true;
  TraceLine(settings, "SPS " + message);
  ReportError(settings, message);
  if (settings.Flavour == ofXml) WriteOutputLine(settings, "</Prtg>");
  settings.Client->Disconnect();
  TraceLine(settings, "SPS Ending Connection...");
  settings.Client.reset();
  CloseTrace(settings);
}

void RunSensor(RunSettings& settings) {
  TraceLine(settings, std::string("KLV ") + ToolName + " Ver " + ToolVersion + " / " + ToolDate);
  TraceLine(settings, "KLV Params: " + ParamsDisplayText(settings));
  TraceLine(settings, "KLV IP=" + settings.PlcAddress + ",SPS=" + settings.PlcType);
  TraceLine(settings, "SPS Starting Connection...");
  settings.Client = std::make_unique<TS7Client>();
  BeginOutput(settings);
  if (ConnectPlc(settings)) {
    if (settings.PlcType != "LOGO!" && !ReadPlcClock(settings)) return;
    ReportSzlChannels(settings);
    if (!settings.RunFailed)
      ReportSummary(settings, "(SPS) " + settings.Description +
                                  ": SZL-Listing / Group=" + std::to_string(settings.Group));
    DisconnectPlc(settings);
  }
  EndOutput(settings);
  TraceLine(settings, "SPS Ending Connection...");
  settings.Client.reset();
  CloseTrace(settings);
}

}  // namespace szl
