#include "output/gathered_run.h"

#include "base/texts.h"

namespace szl {

void TGatheredRun::AddChannel(const TChannelRecord& channel) {
  Channels.push_back({channel.Id, std::string(channel.Key), std::string(channel.Name),
                      std::string(channel.Value), std::string(channel.Unit), channel.Read});
}

void TGatheredRun::AddError(std::string_view text, TErrorCause cause) {
  Errors.emplace_back(text);
  if (cause == ecProfile) ProfileUnusable = true;
}

void TGatheringOutput::Begin(RunSettings& /*settings*/) {}

void TGatheringOutput::End(RunSettings& /*settings*/) {}

void TGatheringOutput::Channel(RunSettings& /*settings*/, const TChannelRecord& channel) {
  run_.AddChannel(channel);
}

void TGatheringOutput::Summary(RunSettings& /*settings*/, std::string_view text) {
  run_.Summary = text;
}

void TGatheringOutput::StartupError(RunSettings& /*settings*/, std::string_view message) {
  run_.Unknown = Trim(message);
}

void TGatheringOutput::Error(RunSettings& /*settings*/, std::string_view text, TErrorCause cause) {
  run_.AddError(text, cause);
}

void TGatheringOutput::EndAborted(RunSettings& /*settings*/) {}

void TGatheringOutput::TraceFileFailed(RunSettings& /*settings*/, std::string_view line) {
  run_.Unknown = std::string(line);
}

TRunState RunState(const TGatheredRun& run) {
  if (run.Unknown || run.ProfileUnusable) return rsUnknown;
  return run.Errors.empty() ? rsOk : rsCritical;
}

std::string_view StateWord(TRunState state) {
  switch (state) {
    case rsOk:
      return "OK";
    case rsCritical:
      return "CRITICAL";
    case rsUnknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

std::string StatusText(const TGatheredRun& run) {
  if (run.Unknown) return *run.Unknown;
  if (run.Errors.empty()) return run.Summary;
  const size_t more = run.Errors.size() - 1;
  if (more == 0) return run.Errors.front();
  return run.Errors.front() + " (and " + std::to_string(more) + " more error" +
         (more == 1 ? ")" : "s)");
}

}  // namespace szl
