#include "output/monitor_output.h"

#include "base/texts.h"
#include "output/plugin_text.h"
#include "output/xml_text.h"

namespace szl {
namespace {

constexpr int kStatisticChannelLimit = 10;
constexpr std::string_view kKeyCharacters = " /\\[]*():";

// The plugin flavour's status line, its line end included, stays within what NRPE's version 2
// packets carry of a whole answer, so that an answer cut there keeps its state, its status and
// the first channels' data whole. The data that do not fit follow after a "|" at the end of the
// last line: Icinga 2 reads performance data only from lines that hold a "|", Nagios and Naemon
// from every line after the first "|" of the further lines, so one last line with a "|" is read
// alike by all of them.
constexpr size_t kStatusLineLimit = 1023;
constexpr std::string_view kDataSeparator = " | ";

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

const char* StateWord(TPluginState state) {
  switch (state) {
    case psOk:
      return "OK";
    case psCritical:
      return "CRITICAL";
    case psUnknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

std::string StatusText(const TPluginAnswer& answer, TPluginState state) {
  if (state == psUnknown) return *answer.Unknown;
  if (state == psOk) return answer.Summary;
  const size_t more = answer.Errors.size() - 1;
  if (more == 0) return answer.Errors.front();
  return answer.Errors.front() + " (and " + std::to_string(more) + " more error" +
         (more == 1 ? ")" : "s)");
}

// The whole answer: the status line, then the details, each line ending with LF.
std::string PluginAnswerText(const TPluginAnswer& answer) {
  const TPluginState state = PluginState(answer);
  std::string status =
      "SZL " + std::string(StateWord(state)) + " - " + PluginText(StatusText(answer, state));
  if (state == psUnknown) return status + "\n";
  const std::vector<std::string>& data = answer.Perfdata;
  size_t on_status_line = 0;
  for (; on_status_line < data.size(); ++on_status_line) {
    const std::string_view separator = on_status_line == 0 ? kDataSeparator : " ";
    if (status.size() + separator.size() + data[on_status_line].size() + 1 > kStatusLineLimit)
      break;
    status.append(separator).append(data[on_status_line]);
  }
  std::string text = status + "\n";
  for (size_t i = 0; i < answer.Details.size(); ++i) {
    text += answer.Details[i];
    if (i + 1 == answer.Details.size()) {
      for (size_t d = on_status_line; d < data.size(); ++d)
        text.append(d == on_status_line ? kDataSeparator : " ").append(data[d]);
    }
    text += "\n";
  }
  return text;
}

}  // namespace

TPluginState PluginState(const TPluginAnswer& answer) {
  if (answer.Unknown) return psUnknown;
  return answer.Errors.empty() ? psOk : psCritical;
}

void BeginOutput(RunSettings& settings) {
  if (settings.Flavour != ofXml) return;
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "<Prtg>");
}

void EndOutput(RunSettings& settings) {
  if (settings.Flavour == ofNagios) return;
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
    case ofNagios:
      settings.Plugin.Details.push_back(PluginText(name) + " = " + PluginText(value) +
                                        (unit.empty() ? "" : " " + PluginText(unit)));
      // The guidelines' unit of bytes; a value without a unit is a plain number.
      settings.Plugin.Perfdata.push_back(PerfdataLabel(name) + "=" + std::string(value) +
                                         (unit == "Bytes" ? "B" : ""));
      break;
  }
}

void ReportSummary(RunSettings& settings, std::string_view text) {
  switch (settings.Flavour) {
    case ofXml:
      WriteOutputLine(settings, "");
      WriteOutputLine(settings, "<Text>" + XmlText(Trim(text)) + "</Text>");
      break;
    case ofStatistic:
    case ofConText:
      WriteOutputLine(settings, "# " + Trim(text));
      break;
    case ofNagios:
      settings.Plugin.Summary = Trim(text);
      break;
  }
}

void ReportStartupError(RunSettings& settings, std::string_view message) {
  switch (settings.Flavour) {
    case ofXml:
      WriteOutputLine(settings, "<Prtg>");
      WriteOutputLine(settings, "");
      WriteOutputLine(settings, "<Error>1</Error>");
      WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
      WriteOutputLine(settings, "");
      WriteOutputLine(settings, "</Prtg>");
      break;
    case ofStatistic:
    case ofConText:
      WriteOutputLine(settings, message);
      break;
    case ofNagios:
      settings.Plugin.Unknown = Trim(message);
      break;
  }
}

void ReportError(RunSettings& settings, std::string_view message) {
  settings.RunFailed = true;
  switch (settings.Flavour) {
    case ofXml:
      WriteOutputLine(settings, "<Error>1</Error>");
      WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
      WriteOutputLine(settings, "");
      break;
    case ofStatistic:
    case ofConText:
      WriteOutputLine(settings, "# Error: " + Trim(message));
      break;
    case ofNagios:
      settings.Plugin.Errors.push_back(Trim(message));
      settings.Plugin.Details.push_back("Error: " + PluginText(settings.Plugin.Errors.back()));
      break;
  }
}

void ReportAbort(RunSettings& settings, std::string_view message) {
  ReportError(settings, message);
  // The document ends at once, without the empty line that EndOutput writes after it.
  if (settings.Flavour == ofXml) WriteOutputLine(settings, "</Prtg>");
}

void ReportTraceFileFailed(RunSettings& settings) {
  constexpr std::string_view kLine = "* Trace-File failed...";
  if (settings.Flavour == ofNagios)
    settings.Plugin.Unknown = std::string(kLine);
  else
    WriteOutputLine(settings, kLine);
}

void WritePluginAnswer(RunSettings& settings) {
  if (settings.Flavour == ofNagios) settings.Stdout.Write(PluginAnswerText(settings.Plugin));
}

void ReportFaultInPluginAnswer(RunSettings& settings, std::string_view description) {
  if (settings.Flavour != ofNagios) return;
  settings.Plugin.Unknown = Trim(description);
  WritePluginAnswer(settings);
}

}  // namespace szl
