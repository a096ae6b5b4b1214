#include "output/plugin_output.h"

#include <string>
#include <vector>

#include "base/run_settings.h"
#include "output/gathered_run.h"
#include "output/plugin_text.h"

namespace szl {
namespace {

// The status line, its line end included, stays within what NRPE's version 2 packets carry of a
// whole answer, so that an answer cut there keeps its state, its status and the first channels'
// data whole. The whole answer stays within what Nagios reads of a plugin's output, its last
// byte the final line end, so that no datum is ever cut.
constexpr size_t kStatusLineLimit = 1023;
constexpr size_t kAnswerLimit = 8192;
// The data that do not fit on the status line follow after a "|" at the end of the last line:
// Icinga 2 reads performance data only from lines that hold a "|", Nagios and Naemon from every
// line after the first "|" of the further lines, so one last line with a "|" is read alike by
// all of them. No blank follows that "|": Icinga 2 would take it into the first datum's label.
constexpr std::string_view kDataOnStatusLine = " | ";
constexpr std::string_view kContinuedData = " |";

// A line after the status line: a channel or an error.
struct TDetail {
  std::string Text;
  bool IsChannel = false;
};

std::string Counted(size_t count, std::string_view what) {
  return std::to_string(count) + " more " + std::string(what) + (count == 1 ? "" : "s");
}

class TPluginOutput final : public TGatheringOutput {
 public:
  std::string_view Name() const override { return "Nagios"; }

  // The datum's label is the channel's key, which stays the same from run to run whatever the
  // profile names the channel, so that a server's graphs keep their series; the name is in the
  // long output. An SZL that was not read has no value ("U"), which a graph shows as a gap, not
  // as a drop to 0.
  void Channel(RunSettings& settings, const TChannelRecord& channel) override {
    TGatheringOutput::Channel(settings, channel);
    const std::string shown = channel.Read
                                  ? PluginText(channel.Value) +
                                        (channel.Unit.empty() ? "" : " " + PluginText(channel.Unit))
                                  : std::string("not read");
    details_.push_back({PluginText(channel.Name) + " = " + shown, true});
    // The guidelines' unit of bytes; a value without a unit is a plain number.
    const std::string value =
        channel.Read ? std::string(channel.Value) + (channel.Unit == "Bytes" ? "B" : "") : "U";
    perfdata_.push_back(PerfdataLabel(channel.Key) + "=" + value);
  }

  void Error(RunSettings& settings, std::string_view text, TErrorCause cause) override {
    TGatheringOutput::Error(settings, text, cause);
    details_.push_back({"Error: " + PluginText(text), false});
  }

  void Finish(RunSettings& settings) override { settings.Stdout.Write(AnswerText()); }

  void Fault(RunSettings& settings, std::string_view description) override {
    Gathered().Unknown = std::string(description);
    Finish(settings);
  }

  int ExitCode() const override { return RunState(Gathered()); }
  int FaultExitCode() const override { return rsUnknown; }

 private:
  // The whole answer, each line ending with LF: the status line with as many data as it holds,
  // then the details with the other data after the last one. When the details would not fit in
  // the answer's limit, the first ones are shown, then a line that counts the others.
  std::string AnswerText() const {
    const TGatheredRun& run = Gathered();
    std::string status = CutUtf8(
        "SZL " + std::string(StateWord(RunState(run))) + " - " + PluginText(StatusText(run)),
        kStatusLineLimit - 1);
    // A run that could not check the PLC has nothing more to tell than its status.
    if (run.Unknown) return status + "\n";
    size_t on_status_line = 0;
    for (; on_status_line < perfdata_.size(); ++on_status_line) {
      const std::string_view separator = on_status_line == 0 ? kDataOnStatusLine : " ";
      if (status.size() + separator.size() + perfdata_[on_status_line].size() + 1 >
          kStatusLineLimit)
        break;
      status.append(separator).append(perfdata_[on_status_line]);
    }
    std::string continued;
    for (size_t d = on_status_line; d < perfdata_.size(); ++d)
      continued.append(d == on_status_line ? kContinuedData : " ").append(perfdata_[d]);

    std::string text = status + "\n";
    const size_t shown = DetailsShown(text.size(), continued.size());
    for (size_t i = 0; i < shown; ++i)
      text.append(details_[i].Text).append(i + 1 == details_.size() ? continued : "") += '\n';
    if (shown < details_.size()) text.append(MoreLine(shown)).append(continued) += '\n';
    return text;
  }

  // How many details are shown, the first ones, in an answer whose lines before them take
  // `head` bytes and whose last line ends with `continued`: all that fit with the line that
  // counts the others.
  size_t DetailsShown(size_t head, size_t continued) const {
    size_t all = head + continued;
    for (const TDetail& d : details_) all += d.Text.size() + 1;
    if (all <= kAnswerLimit) return details_.size();
    size_t shown = 0;
    size_t used = head;
    while (shown < details_.size() &&
           used + details_[shown].Text.size() + 1 + MoreLine(shown + 1).size() + continued + 1 <=
               kAnswerLimit) {
      used += details_[shown].Text.size() + 1;
      ++shown;
    }
    return shown;
  }

  // The line in place of the details from `first` on: "(and 117 more channels)", with the errors
  // among them when there are any.
  std::string MoreLine(size_t first) const {
    size_t channels = 0;
    for (size_t i = first; i < details_.size(); ++i) channels += details_[i].IsChannel ? 1 : 0;
    const size_t errors = details_.size() - first - channels;
    std::string text = "(and ";
    if (channels > 0) text += Counted(channels, "channel");
    if (channels > 0 && errors > 0) text += " and ";
    if (errors > 0) text += Counted(errors, "error");
    return text + ")";
  }

  std::vector<TDetail> details_;       // in the order of the run
  std::vector<std::string> perfdata_;  // one datum a channel, as written
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakePluginOutput() { return std::make_unique<TPluginOutput>(); }

}  // namespace szl
