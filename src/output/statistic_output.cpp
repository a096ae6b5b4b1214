/*
 * Writes the Statistic flavour. Each written channel gives a "Message." line with its name and
 * unit, a "Statistic." line with its value, and an empty line, all keyed by ChannelKey. Everything
 * else comes from TPlainLineOutput.
 */
#include "output/statistic_output.h"

#include <string>

#include "output/output_lines.h"

namespace szl {
namespace {

// The channels after the tenth are counted but not written.
constexpr int kChannelLimit = 10;

class TStatisticOutput final : public TPlainLineOutput {
 public:
  std::string_view Name() const override { return "Statistic"; }

  void Channel(RunSettings& settings, const TChannelRecord& channel) override {
    // A ChannelCount of 11 or more skips the channel.
    if (settings.ChannelCount > kChannelLimit) return;
    const std::string key = ChannelKey(channel.Name);
    // A channel without a unit is shown with "#".
    const std::string unit = channel.Unit.empty() ? "#" : std::string(channel.Unit);
    WriteOutputLine(settings,
                    "Message." + key + ": " + std::string(channel.Name) + " (" + unit + ")");
    WriteOutputLine(settings, "Statistic." + key + ": " + std::string(channel.Value));
    WriteOutputLine(settings, "");
  }
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakeStatisticOutput() {
  return std::make_unique<TStatisticOutput>();
}

}  // namespace szl
