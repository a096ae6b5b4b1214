#include "output/document_output.h"

#include "base/hex_digits.h"

namespace szl {

void TDocumentOutput::Finish(RunSettings& settings) {
  settings.Stdout.Write(Document(settings, Gathered()));
}

void TDocumentOutput::Fault(RunSettings& settings, std::string_view description) {
  TGatheredRun fault;
  fault.Unknown = std::string(description);
  settings.Stdout.Write(Document(settings, fault));
  settings.Stdout.Flush();
  fault_written_ = true;
}

int TDocumentOutput::ExitCode() const { return 0; }

int TDocumentOutput::FaultExitCode() const { return fault_written_ ? 0 : 1; }

std::string SzlIdText(int32_t id) {
  const auto bits = static_cast<uint32_t>(id);
  return {'0',           'x', HexDigit(bits >> 12u), HexDigit(bits >> 8u), HexDigit(bits >> 4u),
          HexDigit(bits)};
}

bool HoldsBytes(const TGatheredChannel& channel) {
  return channel.Read && !channel.Value.empty() &&
         channel.Value.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> RunErrors(const TGatheredRun& run) {
  std::vector<std::string> errors = run.Errors;
  if (run.Unknown) errors.push_back(*run.Unknown);
  return errors;
}

std::string RunText(const TGatheredRun& run) {
  if (run.Unknown) return *run.Unknown;
  return run.Errors.empty() ? run.Summary : run.Errors.front();
}

}  // namespace szl
