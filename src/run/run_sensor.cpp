#include "run/run_sensor.h"

#include <optional>

#include "base/date_time.h"
#include "base/texts.h"
#include "output/monitor_output.h"
#include "output/trace_log.h"
#include "plc/connect_plc.h"
#include "plc/exchange.h"
#include "plc/run_deadline.h"
#include "plc/snap7.h"
#include "szl/szl_channels.h"

namespace szl {
namespace {

// The trace line that ends the PLC's part of a run, whether it ended as planned or aborted.
constexpr const char* kEndingConnection = "SPS Ending Connection...";

// What became of the read; nothing when it raised a fault and the run was aborted. Its result
// is not examined: on an error the clock keeps its value, and a read that the deadline cut leaves
// its report to the listing's first exchange. A read not made, the run's time used up before
// it, is reported as that, and the listing is not begun.
std::optional<TExchangeResult> ReadPlcClock(RunSettings& settings, TS7Client& client) {
  TExchangeResult result{};
  try {
    result = ExchangeWithPlc(settings, "Date/Time", TReporting::rpNothing,
                             [&] { return client.GetPlcDateTime(settings.PlcClock); });
  } catch (...) {
    AbortRun(settings, client, "Error 1008: SPS Date/Time failed...");
    return std::nullopt;
  }
  if (result != TExchangeResult::erTimeUsedUp)
    TraceLine(settings, "PDU Date/Time: " + FormatDate(settings.PlcClock) + " " +
                            FormatTime(settings.PlcClock).substr(0, 5));
  return result;
}

// From the output's first line to its last, over the run's one client.
void ListPlc(RunSettings& settings, TS7Client& client) {
  BeginOutput(settings);
  // The library cuts every wait of the run (connect, send, receive) to the run's deadline. Its
  // result is not examined: a library without the parameter still has its own time-outs, and the
  // steps still begin no exchange once the run's time is used up.
  client.SetParam(kDeadlineParam, RunTimeLeft(settings));
  if (ConnectPlc(settings, client)) {
    // A LOGO! module has no clock to read.
    const std::optional<TExchangeResult> clock =
        IsLogo(settings) ? TExchangeResult::erSuccess : ReadPlcClock(settings, client);
    if (!clock) return;
    if (*clock != TExchangeResult::erTimeUsedUp) ReportSzlChannels(settings, client);
    if (!settings.RunFailed)
      ReportSummary(settings, "(SPS) " + settings.Description +
                                  ": SZL-Listing / Group=" + std::to_string(settings.Group));
    DisconnectPlc(client);
  }
  EndOutput(settings);
  TraceLine(settings, kEndingConnection);
}

}  // namespace

std::string ParamsDisplayText(const RunSettings& settings) {
  std::string text = settings.Params;
  text = text.substr(0, text.find(" #"));
  text = text.substr(0, text.find(" ("));
  if (StartsWith(text, "(Par")) text.clear();
  constexpr std::string_view kProfiler = "Profiler.Prf";
  if (StartsWith(text, kProfiler))
    text = settings.ProfileLabel + text.substr(kProfiler.size(), kCopyLimit);
  return text;
}

void AbortRun(RunSettings& settings, TS7Client& client, const std::string& message) {
  TraceLine(settings, "SPS " + message);
  ReportAbort(settings, message);
  DisconnectPlc(client);
  TraceLine(settings, kEndingConnection);
}

void RunSensor(RunSettings& settings) {
  TraceLine(settings, std::string("KLV ") + ToolName + " Ver " + ToolVersion + " / " + ToolDate);
  TraceLine(settings, "KLV Params: " + ParamsDisplayText(settings));
  TraceLine(settings, "KLV IP=" + settings.PlcAddress + ",SPS=" + settings.PlcType);
  TraceLine(settings, "SPS Starting Connection...");
  {
    // The run's one client: created here, freed once as the block ends, whether the run ends
    // through its steps, through the abort, or by a fault that no step handles.
    TS7Client client;
    ListPlc(settings, client);
  }
  settings.TraceFile.reset();
}

}  // namespace szl
