/*
 * Composes the Prometheus document from the gathered run through TDocumentOutput's Document hook.
 * Every sample carries the same labels: plc, profile and group. szl_up and szl_run_seconds are
 * always written, and szl_error_info only when the state is not rsOk. szl_bytes gets one sample
 * for each SZL that holds bytes, the first of each id only. Those samples are collected before
 * their head is written, so that a run with none leaves the metric out whole.
 */
#include "output/prometheus_output.h"

#include <set>
#include <string>

#include "base/run_settings.h"
#include "output/document_output.h"
#include "output/exposition_text.h"

namespace szl {
namespace {

// Milliseconds as seconds with three decimals, whatever the locale.
std::string SecondsText(int64_t milliseconds) {
  // A negative time is clamped to 0, so no "-" appears and the remainder below stays non-negative.
  if (milliseconds < 0) milliseconds = 0;
  std::string fraction = std::to_string(milliseconds % 1000);
  // The remainder is padded to three digits: 42 ms gives "042" and so "0.042", and 61005 ms gives
  // "61.005".
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string MetricHead(std::string_view name, std::string_view help) {
  return "# HELP " + std::string(name) + " " + std::string(help) + "\n# TYPE " + std::string(name) +
         " gauge\n";
}

class TPrometheusOutput final : public TDocumentOutput {
 public:
  std::string_view Name() const override { return "Prometheus"; }

 protected:
  std::string Document(RunSettings& settings, const TGatheredRun& run) const override {
    const std::vector<std::string> args = settings.System.Arguments();
    // With no arguments the profile label's value is built from an empty text.
    const std::string labels = "plc=" + LabelValueText(settings.PlcAddress) +
                               ",profile=" + LabelValueText(args.empty() ? "" : args[0]) +
                               ",group=\"" + std::to_string(settings.Group) + "\"";
    // Only rsOk counts as up; any other state writes 0 and adds szl_error_info.
    const bool up = RunState(run) == rsOk;
    std::string doc =
        MetricHead("szl_up", "1 when the run read the PLC to the end without an error, else 0.") +
        "szl_up{" + labels + "} " + (up ? "1" : "0") + "\n" +
        MetricHead("szl_run_seconds", "Wall time of the sensor's run.") + "szl_run_seconds{" +
        labels + "} " + SecondsText(settings.System.MillisecondsSinceStart()) + "\n";
    if (!up) {
      doc += MetricHead("szl_error_info", "The error that stands for the run, as its message.") +
             "szl_error_info{" + labels + ",message=" + LabelValueText(RunText(run)) + "} 1\n";
    }
    std::string bytes;
    // A directory that lists an SZL twice would give its series twice, whose reading the format
    // leaves undefined (the node exporter 1.5 serves the first and logs an error for the
    // other): the first stands.
    std::set<int32_t> written;
    for (const TGatheredChannel& channel : run.Channels) {
      // insert reports false for an id already written, so a repeated SZL is skipped, as is a
      // channel without bytes.
      if (!HoldsBytes(channel) || !written.insert(channel.Id).second) continue;
      bytes += "szl_bytes{" + labels + ",szl_id=\"" + SzlIdText(channel.Id) +
               "\",szl=" + LabelValueText(channel.Key) + ",name=" + LabelValueText(channel.Name) +
               "} " + channel.Value + "\n";
    }
    // The HELP and TYPE lines are written only when at least one sample was collected.
    if (!bytes.empty())
      doc += MetricHead("szl_bytes", "Bytes the PLC delivered for the SZL; none when not read.") +
             bytes;
    return doc;
  }
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakePrometheusOutput() {
  return std::make_unique<TPrometheusOutput>();
}

}  // namespace szl
