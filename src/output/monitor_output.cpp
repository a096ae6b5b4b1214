#include "output/monitor_output.h"

#include "base/texts.h"
#include "output/xml_text.h"

namespace szl {
namespace {

constexpr int kStatisticChannelLimit = 10;
constexpr std::string_view kKeyCharacters = " /\\[]*():";

}  // namespace

std::string ChannelKey(std::string_view name) {
  std::string key(name);
  for (char c : kKeyCharacters) {
    for (size_t p = key.find(c); p != std::string::npos; p = key.find(c)) {
      // Each replacement keeps at most kCopyLimit characters of those after the replaced one.
      key = key.substr(0, p) + "_" + key.substr(p + 1, kCopyLimit);
    }
  }
  return key;
}

namespace {

// Writes one line (text + CR LF) to standard output.
void WriteOutputLine(RunSettings& settings, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  settings.Stdout.Write(line);
}

}  // namespace

void BeginOutput(RunSettings& settings) {
  if (settings.Flavour != ofXml) return;
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "<Prtg>");
}

void EndOutput(RunSettings& settings) {
  WriteOutputLine(settings, "");
  if (settings.Flavour != ofXml) return;
  WriteOutputLine(settings, "</Prtg>");
  WriteOutputLine(settings, "");
}

void ReportChannel(RunSettings& settings, std::string_view name, std::string_view value,
                   std::string_view unit) {
  ++settings.ChannelCount;
  const std::string shown_unit = unit.empty() ? "#" : std::string(unit);
  switch (settings.Flavour) {
    case ofXml:
      WriteOutputLine(settings, "");
      WriteOutputLine(settings, "<Result><Channel>" + XmlText(name) + "</Channel>");
      if (!unit.empty()) {
        WriteOutputLine(settings, "<Unit>Custom</Unit>");
        WriteOutputLine(settings, "<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
      }
      WriteOutputLine(settings, "<Value>" + XmlText(value) + "</Value></Result>");
      break;
    case ofStatistic: {
      if (settings.ChannelCount > kStatisticChannelLimit) return;
      const std::string key = ChannelKey(name);
      WriteOutputLine(settings,
                      "Message." + key + ": " + std::string(name) + " (" + shown_unit + ")");
      WriteOutputLine(settings, "Statistic." + key + ": " + std::string(value));
      WriteOutputLine(settings, "");
      break;
    }
    case ofConText:
      WriteOutputLine(settings, "ConText." + ChannelKey(name) + " " + std::string(value) + ", <" +
                                    std::string(name) + " (" + shown_unit + ")>");
      break;
  }
}

void ReportSummary(RunSettings& settings, std::string_view text) {
  if (settings.Flavour == ofXml) {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Text>" + XmlText(Trim(text)) + "</Text>");
  } else {
    WriteOutputLine(settings, "# " + Trim(text));
  }
}

void ReportStartupError(RunSettings& settings, std::string_view message) {
  if (settings.Flavour != ofXml) {
    WriteOutputLine(settings, message);
    return;
  }
  WriteOutputLine(settings, "<Prtg>");
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "<Error>1</Error>");
  WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "</Prtg>");
}

void ReportError(RunSettings& settings, std::string_view message) {
  settings.RunFailed = true;
  if (settings.Flavour != ofXml) {
    WriteOutputLine(settings, "# Error: " + Trim(message));
    return;
  }
  WriteOutputLine(settings, "<Error>1</Error>");
  WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
  WriteOutputLine(settings, "");
}

void ReportAbort(RunSettings& settings, std::string_view message) {
  ReportError(settings, message);
  // The document ends at once, without the empty line that EndOutput writes after it.
  if (settings.Flavour == ofXml) WriteOutputLine(settings, "</Prtg>");
}

void ReportTraceFileFailed(RunSettings& settings) {
  WriteOutputLine(settings, "* Trace-File failed...");
}

}  // namespace szl
