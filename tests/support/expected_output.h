// The monitor output that tests expect, built from its parts: every test but the output layer's
// own compares what a run wrote with these, so that a change of one output line is an edit of
// the output code, of its own test and of one builder here.
//
// Texts go in as they stand in the output: trimmed and, for the XML flavour, already escaped.
// Values are the byte counts the listing reports. The output layer's tests state the same format
// once more, as literal strings, with the trimming and the escaping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace szl::test {

// One channel of a listing: its name as the output shows it ("S0.17: ...", whose part before
// the colon is the channel's key) and the bytes delivered; `read` false for an SZL that was not
// read, which the line flavours show with the value 0.
struct TExpectedChannel {
  std::string name;
  int value = 0;
  bool read = true;
};

// The XML flavour.
// The document's first lines, written before the connection; its last ones after a run that
// ended through its own steps, and after an aborted run, whose error they follow.
std::string XmlOpening();
std::string XmlClosing();
std::string XmlClosingAfterAbort();
// The whole document of a run that ended through its own steps.
std::string DocumentXml(std::string_view body);
// The whole document of an aborted run: the body ends with the abort's error.
std::string AbortedDocumentXml(std::string_view body);
std::string ChannelXml(std::string_view name, int value);
// The channels one after the other.
std::string ListingXml(const std::vector<TExpectedChannel>& channels);
// An error in the middle of a run.
std::string ErrorXml(std::string_view text);
// The summary of a run without errors.
std::string SummaryXml(std::string_view text);
// The whole output of a run that ends before the PLC connection.
std::string StartupErrorXml(std::string_view message);

// The line flavours ("Output=Statistic", "Output=ConText"). A channel's key is its name with the
// nine key characters made "_", which is the whole rule for names of up to 100 characters; a
// longer name is refused (std::length_error).
std::string StatisticChannel(std::string_view name, int value);
std::string ConTextChannel(std::string_view name, int value);
// The statistic flavour writes the first ten channels only.
std::string StatisticListing(const std::vector<TExpectedChannel>& channels);
std::string ConTextListing(const std::vector<TExpectedChannel>& channels);
// An error, the summary, and the whole output of a run that ended through its own steps, alike
// in both line flavours.
std::string ErrorLine(std::string_view text);
std::string SummaryLine(std::string_view text);
std::string LineDocument(std::string_view body);
// The whole output of a run that ends before the PLC connection, in both line flavours.
std::string StartupErrorLine(std::string_view message);

// The whole output of a run whose trace file cannot be created, in every flavour but the plugin
// flavour, where it is PluginUnknown("* Trace-File failed...").
std::string TraceFileFailedOutput();

// The plugin flavour ("Output=Nagios"), with LF line ends. A channel's label in the performance
// data is its key, its value the bytes with "B" or "U" for an SZL not read; its line in the long
// output is its name, " = ", then the bytes and " Bytes" or "not read". Names with "|" or control
// characters, and names beyond ASCII, are refused (std::invalid_argument): those are the output
// layer's own tests' to state.
// One line after the status line: a channel, or an error.
struct TPluginDetail {
  std::string error;  // the error's text; empty for a channel
  TExpectedChannel channel;
};
TPluginDetail PluginError(std::string_view text);
std::vector<TPluginDetail> PluginListing(const std::vector<TExpectedChannel>& channels);
// The whole answer of a run that checked the PLC: the status line "SZL " + state + " - " +
// status, with the performance data of the details' channels as far as the line stays within
// 1023 bytes with its line end, then one line a detail, the data that did not fit after a "|"
// at the end of the last one, with no blank after it. When that would pass 8192 bytes, the
// first details that fit are followed by "(and N more channels)" (" and M more errors"), which
// ends with the data.
std::string PluginAnswer(std::string_view state, std::string_view status,
                         const std::vector<TPluginDetail>& details);
// The whole answer of a run that could not check the PLC.
std::string PluginUnknown(std::string_view status);

// The Zabbix flavour ("Output=Zabbix"): the whole document of a run that could not check the
// PLC, whose one error is `text`, given as it stands between the JSON string's quotes.
std::string ZabbixUnknown(std::string_view text);

// The Prometheus flavour ("Output=Prometheus"), with LF line ends. The lines every document
// begins with, szl_up and szl_run_seconds, with the run's labels as they stand between the
// braces and the seconds as written; then the lines of the error that stands for a failed run,
// its message as it stands between the label value's quotes.
std::string PrometheusRunLines(std::string_view labels, bool up, std::string_view seconds);
std::string PrometheusErrorLines(std::string_view labels, std::string_view message);

}  // namespace szl::test
