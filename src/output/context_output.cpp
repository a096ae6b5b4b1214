#include "output/context_output.h"

#include <string>

#include "output/output_lines.h"

namespace szl {
namespace {

class TConTextOutput final : public TPlainLineOutput {
 public:
  std::string_view Name() const override { return "ConText"; }

  void Channel(RunSettings& settings, const TChannelRecord& channel) override {
    const std::string name(channel.Name);
    const std::string unit = channel.Unit.empty() ? "#" : std::string(channel.Unit);
    WriteOutputLine(settings, "ConText." + ChannelKey(name) + " " + std::string(channel.Value) +
                                  ", <" + name + " (" + unit + ")>");
  }
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakeConTextOutput() { return std::make_unique<TConTextOutput>(); }

}  // namespace szl
