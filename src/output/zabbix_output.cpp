#include "output/zabbix_output.h"

#include <string>

#include "output/document_output.h"
#include "output/json_text.h"

namespace szl {
namespace {

class TZabbixOutput final : public TDocumentOutput {
 public:
  std::string_view Name() const override { return "Zabbix"; }

  // The agent adds what a command writes to standard error to its value, which would then be no
  // JSON: the fault's description is in the document, and goes there only when the document
  // could not be written.
  bool FaultLineOnStderr() const override { return !FaultDocumentWritten(); }

 protected:
  std::string Document(RunSettings& /*settings*/, const TGatheredRun& run) const override {
    std::string doc = "{\"state\":\"" + std::string(StateWord(RunState(run))) +
                      "\",\"text\":" + JsonString(RunText(run)) + ",\"errors\":[";
    const std::vector<std::string> errors = RunErrors(run);
    for (size_t i = 0; i < errors.size(); ++i) doc += (i ? "," : "") + JsonString(errors[i]);
    doc += "],\"channels\":[";
    for (size_t i = 0; i < run.Channels.size(); ++i) {
      const TGatheredChannel& channel = run.Channels[i];
      doc += (i ? ",{\"id\":\"" : "{\"id\":\"") + SzlIdText(channel.Id) +
             "\",\"key\":" + JsonString(channel.Key) + ",\"name\":" + JsonString(channel.Name) +
             ",\"bytes\":" + (HoldsBytes(channel) ? channel.Value : "null") + "}";
    }
    return doc + "]}\n";
  }
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakeZabbixOutput() { return std::make_unique<TZabbixOutput>(); }

}  // namespace szl
