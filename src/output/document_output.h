// What the document flavours share (the Zabbix JSON and the Prometheus text): batch flavours
// that gather the run as the plugin flavour does, by its state rules, and write one document of
// their own form when the run is over. The document is the whole answer, its state included, so
// the exit code is 0 whenever it was written: the agent keeps the value, and a "... && mv"
// publishes the file of a PLC that is down rather than leaving the last good one in place. Only
// a run that could not write its document exits with 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_flavour.h"
#include "base/run_settings.h"
#include "output/gathered_run.h"

namespace szl {

class TDocumentOutput : public TGatheringOutput {
 public:
  void Finish(RunSettings& settings) override;
  // The document of an UNKNOWN run whose one error is the fault, in place of what the run had
  // gathered, flushed at once so that the exit code can say whether it went out.
  void Fault(RunSettings& settings, std::string_view description) override;
  int ExitCode() const override;
  int FaultExitCode() const override;

 protected:
  // The whole document of the run, its last line end included.
  virtual std::string Document(RunSettings& settings, const TGatheredRun& run) const = 0;
  // True once the document of a fault went out whole.
  bool FaultDocumentWritten() const { return fault_written_; }

 private:
  bool fault_written_ = false;
};

// "0x" and the SZL ID's four upper-case hexadecimal digits.
std::string SzlIdText(int32_t id);

// True when the channel was read and its value is a number of bytes, which the documents write
// as a number; any other channel has no bytes.
bool HoldsBytes(const TGatheredChannel& channel);

// Every error of the run in order, the message of a run that could not check the PLC last.
std::vector<std::string> RunErrors(const TGatheredRun& run);

// The one text that stands for the run: the message of a run that could not check the PLC, else
// the first error, else the summary.
std::string RunText(const TGatheredRun& run);

}  // namespace szl
