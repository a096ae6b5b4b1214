// What the line flavours (XML, Statistic, ConText) share: each report becomes lines on standard
// output as it comes, every line ending with CR LF.
#pragma once

#include <string>
#include <string_view>

#include "base/output_flavour.h"
#include "base/run_settings.h"

namespace szl {

// Writes one line (text + CR LF) to standard output; a failed write is a TFault.
void WriteOutputLine(RunSettings& settings, std::string_view text);

// The key of a channel in the Statistic and ConText flavours: its name with blank / \ [ ] * ( ) :
// made "_".
std::string ChannelKey(std::string_view name);

// What the three line flavours do alike: they write as the run goes, so that nothing is left to
// write at its end or for a fault; the server reads the run's state from the output, and the exit
// code 1 tells it that the output is not whole.
class TLineOutput : public TOutputFlavour {
 public:
  void TraceFileFailed(RunSettings& settings, std::string_view line) override;
  void Finish(RunSettings& settings) override;
  void Fault(RunSettings& settings, std::string_view description) override;
  int ExitCode() const override;
  int FaultExitCode() const override;
};

// What the Statistic and ConText flavours do alike; they differ in their channels' lines.
class TPlainLineOutput : public TLineOutput {
 public:
  void Begin(RunSettings& settings) override;
  void End(RunSettings& settings) override;
  void Summary(RunSettings& settings, std::string_view text) override;
  // The message as it stands, untrimmed.
  void StartupError(RunSettings& settings, std::string_view message) override;
  void Error(RunSettings& settings, std::string_view text, TErrorCause cause) override;
  void EndAborted(RunSettings& settings) override;
};

}  // namespace szl
