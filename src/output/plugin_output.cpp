#include "output/plugin_output.h"

#include <string>
#include <vector>

#include "base/run_settings.h"
#include "base/texts.h"
#include "output/gathered_run.h"
#include "output/plugin_text.h"

namespace szl {
namespace {

// The status line, its line end included, stays within what NRPE's version 2 packets carry of a
// whole answer, so that an answer cut there keeps its state, its status and the first channels'
// data whole. The data that do not fit follow after a "|" at the end of the last line: Icinga 2
// reads performance data only from lines that hold a "|", Nagios and Naemon from every line
// after the first "|" of the further lines, so one last line with a "|" is read alike by all of
// them.
constexpr size_t kStatusLineLimit = 1023;
constexpr std::string_view kDataSeparator = " | ";

class TPluginOutput final : public TOutputFlavour {
 public:
  std::string_view Name() const override { return "Nagios"; }

  void Begin(RunSettings& /*settings*/) override {}
  void End(RunSettings& /*settings*/) override {}

  void Channel(RunSettings& /*settings*/, const TChannelRecord& channel) override {
    run_.AddChannel(channel);
    details_.push_back(PluginText(channel.Name) + " = " + PluginText(channel.Value) +
                       (channel.Unit.empty() ? "" : " " + PluginText(channel.Unit)));
    // The guidelines' unit of bytes; a value without a unit is a plain number.
    perfdata_.push_back(PerfdataLabel(channel.Name) + "=" + std::string(channel.Value) +
                        (channel.Unit == "Bytes" ? "B" : ""));
  }

  void Summary(RunSettings& /*settings*/, std::string_view text) override { run_.Summary = text; }

  void StartupError(RunSettings& /*settings*/, std::string_view message) override {
    run_.Unknown = Trim(message);
  }

  void Error(RunSettings& /*settings*/, std::string_view text, TErrorCause cause) override {
    run_.AddError(text, cause);
    details_.push_back("Error: " + PluginText(text));
  }

  void EndAborted(RunSettings& /*settings*/) override {}

  void TraceFileFailed(RunSettings& /*settings*/, std::string_view line) override {
    run_.Unknown = std::string(line);
  }

  void Finish(RunSettings& settings) override { settings.Stdout.Write(AnswerText()); }

  void Fault(RunSettings& settings, std::string_view description) override {
    run_.Unknown = std::string(description);
    Finish(settings);
  }

  int ExitCode() const override { return RunState(run_); }
  int FaultExitCode() const override { return rsUnknown; }

 private:
  // The whole answer: the status line, then the details, each line ending with LF.
  std::string AnswerText() const {
    const TRunState state = RunState(run_);
    std::string status =
        "SZL " + std::string(StateWord(state)) + " - " + PluginText(StatusText(run_));
    if (state == rsUnknown) return status + "\n";
    size_t on_status_line = 0;
    for (; on_status_line < perfdata_.size(); ++on_status_line) {
      const std::string_view separator = on_status_line == 0 ? kDataSeparator : " ";
      if (status.size() + separator.size() + perfdata_[on_status_line].size() + 1 >
          kStatusLineLimit)
        break;
      status.append(separator).append(perfdata_[on_status_line]);
    }
    std::string text = status + "\n";
    for (size_t i = 0; i < details_.size(); ++i) {
      text += details_[i];
      if (i + 1 == details_.size()) {
        for (size_t d = on_status_line; d < perfdata_.size(); ++d)
          text.append(d == on_status_line ? kDataSeparator : " ").append(perfdata_[d]);
      }
      text += "\n";
    }
    return text;
  }

  TGatheredRun run_;
  // The lines after the status line, as written: the channels and the errors in the order of the
  // run.
  std::vector<std::string> details_;
  std::vector<std::string> perfdata_;  // one datum a channel, as written
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakePluginOutput() { return std::make_unique<TPluginOutput>(); }

}  // namespace szl
