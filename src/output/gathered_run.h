// What a batch flavour gathers while the run goes, and the run's state read from it: the
// monitoring-plugin flavour's rules, which every flavour that names a state follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_flavour.h"

namespace szl {

// The states as a monitoring-plugin server reads them from the exit code. A run of this sensor
// is never WARNING (1): it has no thresholds.
enum TRunState {
  rsOk = 0,        // the listing ended through its steps with no error
  rsCritical = 2,  // the PLC, the network or the library failed while the run worked with the PLC
  rsUnknown = 3,   // the run could not check the PLC: start-up error, an unusable profile, the
                   // trace file, a fault
};

// A channel as gathered: the record's texts, owned.
struct TGatheredChannel {
  int32_t Id = 0;
  std::string Key;
  std::string Name;
  std::string Value;
  std::string Unit;
  bool Read = true;
};

struct TGatheredRun {
  // The status of a run that could not check the PLC; none while it could.
  std::optional<std::string> Unknown;
  std::vector<std::string> Errors;  // every error the run reported, trimmed, in order
  bool ProfileUnusable = false;     // an error was the profile's own content's
  std::string Summary;              // the summary of a run without errors, trimmed
  std::vector<TGatheredChannel> Channels;

  void AddChannel(const TChannelRecord& channel);
  void AddError(std::string_view text, TErrorCause cause);
};

// A batch flavour's reports, gathered into one TGatheredRun for the answer it writes once the
// run is over; the flavour adds what it shows of a channel or an error on top.
class TGatheringOutput : public TOutputFlavour {
 public:
  void Begin(RunSettings& settings) override;
  void End(RunSettings& settings) override;
  void Channel(RunSettings& settings, const TChannelRecord& channel) override;
  void Summary(RunSettings& settings, std::string_view text) override;
  void StartupError(RunSettings& settings, std::string_view message) override;
  void Error(RunSettings& settings, std::string_view text, TErrorCause cause) override;
  void EndAborted(RunSettings& settings) override;
  void TraceFileFailed(RunSettings& settings, std::string_view line) override;

 protected:
  const TGatheredRun& Gathered() const { return run_; }
  TGatheredRun& Gathered() { return run_; }

 private:
  TGatheredRun run_;
};

// UNKNOWN once the run could not check the PLC or its profile could not be used, else CRITICAL
// after any error, else OK.
TRunState RunState(const TGatheredRun& run);

// "OK", "CRITICAL" or "UNKNOWN".
std::string_view StateWord(TRunState state);

// The text that stands for the run: the status of an UNKNOWN run that could not check the PLC,
// the first error (with how many more there were) after errors, else the summary.
std::string StatusText(const TGatheredRun& run);

}  // namespace szl
