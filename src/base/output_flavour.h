// The form of the monitor output: one implementation a flavour, under src/output/, chosen once at
// start-up and held by RunSettings for the whole run. The report procedures of
// output/monitor_output.h are the run's only way to it; nothing else asks which flavour it is.
//
// Two kinds of flavour meet this one interface. A line flavour (XML, Statistic, ConText) writes
// each report as it comes. A batch flavour (the monitoring-plugin format) must see the whole run
// before its first byte, because its answer begins with the run's state: it gathers the reports
// and writes its answer in Finish, or in Fault in place of it.
//
// The interface is declared here, below the output layer, so that RunSettings can own the
// flavour; each implementation includes RunSettings and writes to its standard output.
#pragma once

#include <cstdint>
#include <string_view>

namespace szl {

struct RunSettings;

// One channel of the listing, as every flavour may need it: the line flavours show its name,
// value and unit, a batch flavour may key, label or leave out a datum by the rest.
struct TChannelRecord {
  int32_t Id = 0;          // the SZL ID, group * 256 + partial-list number
  std::string_view Key;    // stable from run to run whatever the profile names: "S0.17"
  std::string_view Name;   // the channel's name: "S0.17: Modules"
  std::string_view Value;  // as the line flavours show it; "0" for an SZL that was not read
  std::string_view Unit;   // empty: none
  bool Read = true;        // false: the PLC was not asked, or the read failed
};

// Who an error is owed to. The line flavours write both alike; a flavour that names a state
// tells a profile that cannot be used (the server's configuration) from a PLC or a network that
// failed.
enum TErrorCause {
  ecPlc,      // what the PLC, the network or the library did
  ecProfile,  // the profile's own content: an address that is none, a rack or slot that cannot be
};

class TOutputFlavour {
 public:
  TOutputFlavour() = default;
  TOutputFlavour(const TOutputFlavour&) = delete;
  TOutputFlavour& operator=(const TOutputFlavour&) = delete;
  virtual ~TOutputFlavour() = default;

  // The flavour's name, as "Output=" names it ("XML" for the one that needs no option).
  virtual std::string_view Name() const = 0;

  // The output's first lines, before the connection; its last ones after a run that ended
  // through its own steps.
  virtual void Begin(RunSettings& settings) = 0;
  virtual void End(RunSettings& settings) = 0;
  // One channel; RunSettings.ChannelCount already counts it.
  virtual void Channel(RunSettings& settings, const TChannelRecord& channel) = 0;
  // The summary of a run without errors, trimmed.
  virtual void Summary(RunSettings& settings, std::string_view text) = 0;
  // The whole output of a run that ends before the PLC connection; the message as given.
  virtual void StartupError(RunSettings& settings, std::string_view message) = 0;
  // An error in the middle of a run, trimmed; the run goes on.
  virtual void Error(RunSettings& settings, std::string_view text, TErrorCause cause) = 0;
  // The end of an aborted run's output, after its error, in place of End.
  virtual void EndAborted(RunSettings& settings) = 0;
  // The whole output of a run whose trace file cannot be created: `line`, the same text in every
  // flavour.
  virtual void TraceFileFailed(RunSettings& settings, std::string_view line) = 0;

  // Once the run is over, whatever way it ended but a fault: a batch flavour writes its answer.
  virtual void Finish(RunSettings& settings) = 0;
  // A fault that no step handles ends the run; the description is trimmed. A batch flavour
  // writes an answer of its own for it, in place of what the run had gathered.
  virtual void Fault(RunSettings& settings, std::string_view description) = 0;

  // Whether a fault's one-line description goes to standard error too, after Fault. A flavour
  // whose reader takes standard error into the answer keeps it clean once its answer names the
  // fault.
  virtual bool FaultLineOnStderr() const { return true; }

  // The process's exit code after Finish, and after Fault.
  virtual int ExitCode() const = 0;
  virtual int FaultExitCode() const = 0;
};

}  // namespace szl
