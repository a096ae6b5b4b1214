/*
 * Builds the exact output text that tests compare against, one function per piece, for the XML,
 * line, plugin, Zabbix and Prometheus flavours. XML and line pieces end every line with CR LF
 * through Lines, and callers or the listing and document builders concatenate them. Plugin and
 * Prometheus pieces use LF. PluginAnswer is the one builder with layout logic: it splits the
 * channel data between the status line and the last detail line, and it cuts an over-long answer
 * down to a counted summary.
 */
#include "expected_output.h"

#include <algorithm>
#include <stdexcept>

namespace szl::test {
namespace {

// Only the XML and line builders use it; the plugin, Zabbix and Prometheus builders write LF by
// hand.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kKeyCharacters = " /\\[]*():";
constexpr size_t kStatisticChannels = 10;

// Every line, the last included, gets a line end, so Lines({"", "<Prtg>"}) is CR LF, "<Prtg>", CR
// LF, and Lines({""}) is a bare CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(kLineEnd);
  return text;
}

std::string Key(std::string_view name) {
  // Checked before any replacement, so an over-long name throws instead of yielding a key.
  if (name.size() > 100) throw std::length_error("a channel key is built for names up to 100");
  std::string key(name);
  for (char& c : key)
    if (kKeyCharacters.find(c) != std::string_view::npos) c = '_';
  return key;
}

}  // namespace

std::string XmlOpening() { return Lines({"", "<Prtg>"}); }

std::string XmlClosing() { return Lines({"", "</Prtg>", ""}); }

std::string XmlClosingAfterAbort() { return Lines({"</Prtg>"}); }

std::string DocumentXml(std::string_view body) {
  return XmlOpening() + std::string(body) + XmlClosing();
}

std::string AbortedDocumentXml(std::string_view body) {
  return XmlOpening() + std::string(body) + XmlClosingAfterAbort();
}

std::string ChannelXml(std::string_view name, int value) {
  return Lines({"", "<Result><Channel>" + std::string(name) + "</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>Bytes</CustomUnit>",
                "<Value>" + std::to_string(value) + "</Value></Result>"});
}

std::string ListingXml(const std::vector<TExpectedChannel>& channels) {
  std::string text;
  for (const TExpectedChannel& c : channels) text += ChannelXml(c.name, c.value);
  return text;
}

std::string ErrorXml(std::string_view text) {
  return Lines({"<Error>1</Error>", "<Text>" + std::string(text) + "</Text>", ""});
}

std::string SummaryXml(std::string_view text) {
  return Lines({"", "<Text>" + std::string(text) + "</Text>"});
}

std::string StartupErrorXml(std::string_view message) {
  return Lines({"<Prtg>", ""}) + ErrorXml(message) + Lines({"</Prtg>"});
}

std::string StatisticChannel(std::string_view name, int value) {
  const std::string key = Key(name);
  return Lines({"Message." + key + ": " + std::string(name) + " (Bytes)",
                "Statistic." + key + ": " + std::to_string(value), ""});
}

std::string ConTextChannel(std::string_view name, int value) {
  return Lines({"ConText." + Key(name) + " " + std::to_string(value) + ", <" + std::string(name) +
                " (Bytes)>"});
}

std::string StatisticListing(const std::vector<TExpectedChannel>& channels) {
  std::string text;
  // Stops at ten even when more channels are given.
  for (size_t i = 0; i < channels.size() && i < kStatisticChannels; ++i)
    text += StatisticChannel(channels[i].name, channels[i].value);
  return text;
}

std::string ConTextListing(const std::vector<TExpectedChannel>& channels) {
  std::string text;
  for (const TExpectedChannel& c : channels) text += ConTextChannel(c.name, c.value);
  return text;
}

std::string ErrorLine(std::string_view text) { return Lines({"# Error: " + std::string(text)}); }

std::string SummaryLine(std::string_view text) { return Lines({"# " + std::string(text)}); }

std::string LineDocument(std::string_view body) { return std::string(body) + Lines({""}); }

std::string StartupErrorLine(std::string_view message) { return Lines({message}); }

std::string TraceFileFailedOutput() { return Lines({"* Trace-File failed..."}); }

// A detail counts as an error only when its text is non-empty, so PluginError("") would be taken
// for a channel.
TPluginDetail PluginError(std::string_view text) { return {std::string(text), {}}; }

std::vector<TPluginDetail> PluginListing(const std::vector<TExpectedChannel>& channels) {
  std::vector<TPluginDetail> details;
  for (const TExpectedChannel& c : channels) details.push_back({"", c});
  return details;
}

std::string PluginAnswer(std::string_view state, std::string_view status,
                         const std::vector<TPluginDetail>& details) {
  std::string first = "SZL " + std::string(state) + " - " + std::string(status);
  // Chooses the separator: " | " before the first datum on the status line, then one blank between
  // later ones.
  bool first_has_data = false;
  struct TLine {
    std::string text;
    bool channel;
  };
  std::vector<TLine> lines;
  std::string rest;  // the data that do not fit on the first line
  for (const TPluginDetail& d : details) {
    // Errors get a long-output line only and add nothing to the performance data.
    if (!d.error.empty()) {
      lines.push_back({"Error: " + d.error, false});
      continue;
    }
    const TExpectedChannel& c = d.channel;
    if (std::any_of(c.name.begin(), c.name.end(),
                    [](char ch) { return ch == '|' || ch < ' ' || ch == '\x7f'; }))
      throw std::invalid_argument("the builder is for names without | and control characters");
    const std::string value = std::to_string(c.value);
    lines.push_back({c.name + " = " + (c.read ? value + " Bytes" : "not read"), true});
    // The label is the name up to its first colon, or the whole name when there is none: "S0.17:
    // Load" with value 42 gives "S0.17=42B", and unread it gives "S0.17=U".
    const std::string datum =
        c.name.substr(0, c.name.find(':')) + "=" + (c.read ? value + "B" : "U");
    const std::string separator = first_has_data ? " " : " | ";
    // The 1 counts the status line's LF. Once a datum has gone to rest, every later one follows it
    // there, which keeps the data in order. For example, "SZL OK - x" (10 bytes) plus " | " and
    // "S0.17=42B" gives 10+3+9+1 = 23, which is within 1023.
    if (rest.empty() && first.size() + separator.size() + datum.size() + 1 <= 1023) {
      first += separator + datum;
      first_has_data = true;
    } else {
      // The overflow data begin with " |", which joins them to the end of the last detail line.
      rest += (rest.empty() ? " |" : " ") + datum;
    }
  }
  // Counts the channel and error lines from index `from` on: three channels and one error give
  // "(and 3 more channels and 1 more error)".
  const auto more_line = [&](size_t from) {
    size_t channels = 0, errors = 0;
    for (size_t i = from; i < lines.size(); ++i) ++(lines[i].channel ? channels : errors);
    const auto counted = [](size_t n, const std::string& what) {
      return std::to_string(n) + " more " + what + (n == 1 ? "" : "s");
    };
    std::string text = "(and ";
    if (channels > 0) text += counted(channels, "channel");
    if (channels > 0 && errors > 0) text += " and ";
    if (errors > 0) text += counted(errors, "error");
    return text + ")";
  };
  std::string text = first + "\n";
  // Only the last detail line carries the overflow data.
  for (size_t i = 0; i < lines.size(); ++i)
    text += lines[i].text + (i + 1 == lines.size() ? rest : "") + "\n";
  if (text.size() <= 8192) return text;
  // The first lines that fit with the line that counts the others.
  text = first + "\n";
  size_t shown = 0;
  // A line is added only if, after it, the count of the lines still left, the overflow data and
  // the final LF also fit.
  while (text.size() + lines[shown].text.size() + 1 + more_line(shown + 1).size() + rest.size() +
             1 <=
         8192)
    text += lines[shown++].text + "\n";
  // The count line takes the place of the remaining details and carries the overflow data.
  return text + more_line(shown) + rest + "\n";
}

std::string PluginUnknown(std::string_view status) {
  return "SZL UNKNOWN - " + std::string(status) + "\n";
}

std::string ZabbixUnknown(std::string_view text) {
  // The same quoted text serves both as the state text and as the single error.
  const std::string quoted = "\"" + std::string(text) + "\"";
  return "{\"state\":\"UNKNOWN\",\"text\":" + quoted + ",\"errors\":[" + quoted +
         "],\"channels\":[]}\n";
}

std::string PrometheusRunLines(std::string_view labels, bool up, std::string_view seconds) {
  const std::string braced = "{" + std::string(labels) + "} ";
  return "# HELP szl_up 1 when the run read the PLC to the end without an error, else 0.\n"
         "# TYPE szl_up gauge\nszl_up" +
         braced + (up ? "1" : "0") +
         "\n# HELP szl_run_seconds Wall time of the sensor's run.\n"
         "# TYPE szl_run_seconds gauge\nszl_run_seconds" +
         braced + std::string(seconds) + "\n";
}

std::string PrometheusErrorLines(std::string_view labels, std::string_view message) {
  return "# HELP szl_error_info The error that stands for the run, as its message.\n"
         "# TYPE szl_error_info gauge\nszl_error_info{" +
         std::string(labels) + ",message=\"" + std::string(message) + "\"} 1\n";
}

}  // namespace szl::test
