/*
 * Writes PRTG's XML as the run goes. Begin opens <Prtg>, each channel becomes a <Result> with its
 * name, an optional custom unit and its value, a summary becomes <Text>, an error becomes
 * <Error>1</Error> with its <Text>, and End closes the document. Every text passes through
 * XmlText, and empty lines separate the elements.
 */
#include "output/xml_output.h"

#include <string>

#include "base/texts.h"
#include "output/output_lines.h"
#include "output/xml_text.h"

namespace szl {
namespace {

class TXmlOutput final : public TLineOutput {
 public:
  std::string_view Name() const override { return "XML"; }

  void Begin(RunSettings& settings) override {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Prtg>");
  }

  void End(RunSettings& settings) override {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "</Prtg>");
    WriteOutputLine(settings, "");
  }

  void Channel(RunSettings& settings, const TChannelRecord& channel) override {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Result><Channel>" + XmlText(channel.Name) + "</Channel>");
    // With a unit, the channel is marked Custom and its unit is written; without one, both
    // elements are left out.
    if (!channel.Unit.empty()) {
      WriteOutputLine(settings, "<Unit>Custom</Unit>");
      WriteOutputLine(settings, "<CustomUnit>" + XmlText(channel.Unit) + "</CustomUnit>");
    }
    WriteOutputLine(settings, "<Value>" + XmlText(channel.Value) + "</Value></Result>");
  }

  void Summary(RunSettings& settings, std::string_view text) override {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Text>" + XmlText(text) + "</Text>");
  }

  // Writes a whole document of its own, opening and closing <Prtg>, with the message trimmed,
  // unlike in the plain flavours.
  void StartupError(RunSettings& settings, std::string_view message) override {
    WriteOutputLine(settings, "<Prtg>");
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Error>1</Error>");
    WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "</Prtg>");
  }

  // The empty line comes after the error, not before it as with channels and summaries.
  void Error(RunSettings& settings, std::string_view text, TErrorCause /*cause*/) override {
    WriteOutputLine(settings, "<Error>1</Error>");
    WriteOutputLine(settings, "<Text>" + XmlText(text) + "</Text>");
    WriteOutputLine(settings, "");
  }

  // The document ends at once, without the empty line that End writes after it.
  void EndAborted(RunSettings& settings) override { WriteOutputLine(settings, "</Prtg>"); }
};

}  // namespace

std::unique_ptr<TOutputFlavour> MakeXmlOutput() { return std::make_unique<TXmlOutput>(); }

}  // namespace szl
