// The plugin flavour ("Output=Nagios"): the report procedures gather the answer, and it is
// written whole once the run is over, LF line ends, the state first. Answers compared byte for
// byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

#include "output/monitor_output.h"
#include "output/output_flavours.h"
#include "output/plugin_text.h"
#include "support/run_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

// A channel that was read, its key the name's part before the colon, as the listing has it.
TChannelRecord Read(std::string_view name, std::string_view value,
                    std::string_view unit = "Bytes") {
  return {0, name.substr(0, name.find(':')), name, value, unit, true};
}

// A channel whose SZL was not read: the line flavours show it as 0.
TChannelRecord NotRead(std::string_view name) {
  return {0, name.substr(0, name.find(':')), name, "0", "Bytes", false};
}

class PluginOutput : public RunFixture {
 protected:
  PluginOutput() { settings.Flavour = MakeOutputFlavour("Nagios"); }

  std::string Answer() {
    FinishOutput(settings);
    std::string text = sys.FlushOut();
    sys.FlushOut().clear();
    settings.Flavour = MakeOutputFlavour("Nagios");
    return text;
  }
};

struct TPluginCase {
  std::string name;
  std::function<void(RunSettings&)> steps;
  std::optional<std::string> fault;  // a fault that no step handles ends the run
  int exit_code;
  std::string answer;
};

void PrintTo(const TPluginCase& c, std::ostream* os) { *os << c.name; }

class PluginAnswer : public PluginOutput, public ::testing::WithParamInterface<TPluginCase> {};

TEST_P(PluginAnswer, IsWrittenWholeOnceTheRunIsOver) {
  const TPluginCase& c = GetParam();
  c.steps(settings);
  EXPECT_EQ(sys.FlushOut(), "") << "nothing is written while the run goes";
  if (c.fault)
    ReportFaultInOutput(settings, *c.fault);
  else
    FinishOutput(settings);
  EXPECT_EQ(sys.FlushOut(), c.answer);
  EXPECT_EQ(c.fault ? FaultExitCode(settings) : OutputExitCode(settings), c.exit_code);
}

void Listing(RunSettings& s) {
  BeginOutput(s);
  ReportChannel(s, Read("S0.17: Modules", "116"));
  ReportChannel(s, Read("S0.18:", "0", ""));
}

INSTANTIATE_TEST_SUITE_P(
    PluginOutput, PluginAnswer,
    ::testing::Values(
        // The labels are the channels' keys; the names are in the long output.
        TPluginCase{"ListingWithoutErrors",
                    [](RunSettings& s) {
                      Listing(s);
                      ReportSummary(s, "  (SPS) Press: SZL-Listing / Group=0 ");
                      EndOutput(s);
                    },
                    std::nullopt, 0,
                    "SZL OK - (SPS) Press: SZL-Listing / Group=0 | S0.17=116B S0.18=0\n"
                    "S0.17: Modules = 116 Bytes\nS0.18: = 0\n"},
        TPluginCase{"NoChannels",
                    [](RunSettings& s) {
                      BeginOutput(s);
                      ReportSummary(s, "(SPS) Press: SZL-Listing / Group=200");
                      EndOutput(s);
                    },
                    std::nullopt, 0, "SZL OK - (SPS) Press: SZL-Listing / Group=200\n"},
        TPluginCase{"ConnectionFailed",
                    [](RunSettings& s) {
                      BeginOutput(s);
                      ReportError(s, " Unit Connection: SPS TCP : Connection refused\r\n");
                      EndOutput(s);
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - Unit Connection: SPS TCP : Connection refused\n"
                    "Error: Unit Connection: SPS TCP : Connection refused\n"},
        // Each error stands where it happened, the first one on the status line; an SZL that
        // was not read has no value, one that was read and is empty has 0 bytes.
        TPluginCase{"TwoErrorsWhileListing",
                    [](RunSettings& s) {
                      Listing(s);
                      ReportChannel(s, Read("S0.20: Empty", "0"));
                      ReportError(s, "Read SZL - Id=19: SPS ISO : x");
                      ReportChannel(s, NotRead("S0.19: Lost"));
                      ReportError(s, "Read SZL - Id=21: SPS ISO : y");
                      EndOutput(s);
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - Read SZL - Id=19: SPS ISO : x (and 1 more error) | "
                    "S0.17=116B S0.18=0 S0.20=0B S0.19=U\nS0.17: Modules = 116 Bytes\n"
                    "S0.18: = 0\nS0.20: Empty = 0 Bytes\nError: Read SZL - Id=19: SPS ISO : x\n"
                    "S0.19: Lost = not read\nError: Read SZL - Id=21: SPS ISO : y\n"},
        TPluginCase{"ThreeErrors",
                    [](RunSettings& s) {
                      for (const char* e : {"A", "B", "C"}) ReportError(s, e);
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - A (and 2 more errors)\nError: A\nError: B\nError: C\n"},
        TPluginCase{"Aborted",
                    [](RunSettings& s) {
                      BeginOutput(s);
                      ReportAbort(s, " Error 1008: SPS Date/Time failed... ");
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - Error 1008: SPS Date/Time failed...\n"
                    "Error: Error 1008: SPS Date/Time failed...\n"},
        // A profile that cannot be used is the configuration's fault, not the PLC's; an error
        // of the PLC after it does not make it CRITICAL.
        TPluginCase{"ProfileUnusable",
                    [](RunSettings& s) {
                      BeginOutput(s);
                      ReportError(s, "Unit Connection: SPS TCP : Invalid address", ecProfile);
                      ReportError(s, "Read SZL - Id=17: SPS ISO : x");
                      EndOutput(s);
                    },
                    std::nullopt, 3,
                    "SZL UNKNOWN - Unit Connection: SPS TCP : Invalid address (and 1 more error)\n"
                    "Error: Unit Connection: SPS TCP : Invalid address\n"
                    "Error: Read SZL - Id=17: SPS ISO : x\n"},
        TPluginCase{"StartupError",
                    [](RunSettings& s) {
                      ReportStartupError(s, "  Error 1007: Profile Parameters invalid...  ");
                    },
                    std::nullopt, 3, "SZL UNKNOWN - Error 1007: Profile Parameters invalid...\n"},
        TPluginCase{"TraceFileFailed", [](RunSettings& s) { ReportTraceFileFailed(s); },
                    std::nullopt, 3, "SZL UNKNOWN - * Trace-File failed...\n"},
        // A fault replaces whatever the run had gathered: one answer, one state.
        TPluginCase{"FaultAfterAWholeListing",
                    [](RunSettings& s) {
                      Listing(s);
                      ReportSummary(s, "(SPS) Press: SZL-Listing / Group=0");
                      EndOutput(s);
                    },
                    "cannot write trace: disk full\n", 3,
                    "SZL UNKNOWN - cannot write trace: disk full\n"},
        // No text can cut the status line, begin a line of its own or split a server's
        // tab-separated files, and a label holds together.
        TPluginCase{"TextsThatWouldCutTheAnswer",
                    [](RunSettings& s) {
                      ReportChannel(s, Read("it's = a|b\r\nc\td", "5"));
                      ReportSummary(s, "(SPS) Line | 4\r\n5:\tSZL-Listing / Group=0\r\n");
                    },
                    std::nullopt, 0,
                    "SZL OK - (SPS) Line / 4  5: SZL-Listing / Group=0 | 'it''s _ a_b__c_d'=5B\n"
                    "it's = a/b  c d = 5 Bytes\n"},
        // A profile saved by a Windows editor reaches the server in UTF-8, as does one saved
        // in UTF-8.
        TPluginCase{"Windows1252AndUtf8Texts",
                    [](RunSettings& s) {
                      ReportChannel(s, Read("S0.17: Gr\xFC\xDF"
                                            "e \x80",
                                            "116"));
                      ReportChannel(s, Read("S0.18: Gr\xC3\xBC\xC3\x9F"
                                            "e \xE2\x82\xAC",
                                            "2"));
                      ReportError(s,
                                  "Read SZL - Id=19: Halle S\xFC"
                                  "d");
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - Read SZL - Id=19: Halle S\xC3\xBC"
                    "d | S0.17=116B S0.18=2B\n"
                    "S0.17: Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC = 116 Bytes\n"
                    "S0.18: Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC = 2 Bytes\n"
                    "Error: Read SZL - Id=19: Halle S\xC3\xBC"
                    "d\n"}),
    ParamName());

TEST(PluginTextRules, LabelsAndTexts) {
  using namespace std::string_literals;
  struct TCase {
    std::string in, text, label;
  };
  for (const TCase& c : std::vector<TCase>{
           {"S0.17", "S0.17", "S0.17"},
           {"S-1.255_x", "S-1.255_x", "S-1.255_x"},
           {"", "", "''"},
           {"S0.17: it's a = b", "S0.17: it's a = b", "'S0.17: it''s a _ b'"},
           {"a|b\tc\x01\x7f\r\n\0e"s, "a/b c     e", "'a_b_c_____e'"},
           {"a\x1b[0m", "a [0m", "'a_[0m'"},
           // Windows-1252, its undefined bytes, and UTF-8 as it stands.
           {"S\xFC-Halle \x84x\x93", "S\xC3\xBC-Halle \xE2\x80\x9Ex\xE2\x80\x9C",
            "'S\xC3\xBC-Halle \xE2\x80\x9Ex\xE2\x80\x9C'"},
           {"\x81\x8D\x8F\x90\x9D", "\x3F\x3F\x3F\x3F\x3F", "'\x3F\x3F\x3F\x3F\x3F'"},
           {"S\xC3\xBC \xF0\x9F\x98\x80", "S\xC3\xBC \xF0\x9F\x98\x80",
            "'S\xC3\xBC \xF0\x9F\x98\x80'"},
           // A C1 control character in UTF-8 is a control character too.
           {"a\xC2\x85"
            "b\xC2\x9F",
            "a b ", "'a_b_'"},
           // Not UTF-8: an overlong form and a surrogate are bytes of Windows-1252.
           {"\xC0\xAF \xED\xA0\x80", "\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC",
            "'\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC'"},
       }) {
    EXPECT_EQ(PluginText(c.in), c.text) << c.in;
    EXPECT_EQ(PerfdataLabel(c.in), c.label) << c.in;
  }
}

TEST(PluginTextRules, CutNeverSplitsACharacter) {
  const std::string u = "\xC3\xBC";         // two bytes
  const std::string euro = "\xE2\x82\xAC";  // three
  EXPECT_EQ(CutUtf8("abc", 3), "abc");
  EXPECT_EQ(CutUtf8("abcd", 3), "abc");
  EXPECT_EQ(CutUtf8("a" + u, 2), "a");
  EXPECT_EQ(CutUtf8("a" + u, 3), "a" + u);
  EXPECT_EQ(CutUtf8(euro + euro, 5), euro);
  EXPECT_EQ(CutUtf8(euro + euro, 6), euro + euro);
  EXPECT_EQ(CutUtf8(euro, 0), "");
}

// The status line stays within 1023 bytes with its line end, whatever the state; the data that
// do not fit on it follow after a "|" at the end of the last line, with no blank after it.
TEST_F(PluginOutput, StatusLineKeepsWithin1023Bytes) {
  const auto with_summary = [&](size_t length) {
    ReportChannel(settings, Read("c", "1"));
    ReportSummary(settings, std::string(length, 's'));
    return Answer();
  };
  // "SZL OK - " + summary + " | c=1B" + LF
  EXPECT_EQ(with_summary(1006), "SZL OK - " + std::string(1006, 's') + " | c=1B\nc = 1 Bytes\n");
  EXPECT_EQ(with_summary(1007), "SZL OK - " + std::string(1007, 's') + "\nc = 1 Bytes |c=1B\n");
  // A status longer than the line is cut, never inside a character.
  EXPECT_EQ(with_summary(1100), "SZL OK - " + std::string(1013, 's') + "\nc = 1 Bytes |c=1B\n");

  ReportStartupError(settings, "Error 1006: Profile " + std::string(3000, 'p'));
  const std::string unknown = Answer();
  EXPECT_EQ(unknown, "SZL UNKNOWN - Error 1006: Profile " + std::string(988, 'p') + "\n");
  EXPECT_EQ(unknown.size(), 1023u);

  std::string umlauts;
  for (int i = 0; i < 600; ++i) umlauts += "\xFC";  // Windows-1252: two bytes each in UTF-8
  ReportError(settings, "a" + umlauts);
  std::string expected = "SZL CRITICAL - a";
  for (int i = 0; i < 503; ++i) expected += "\xC3\xBC";
  const std::string critical = Answer();
  EXPECT_EQ(critical.substr(0, critical.find('\n')), expected) << "1022 bytes would split one";
}

// The answer of 255 channels with names as long as a profile's line allows stays within the
// 8192 bytes that Nagios reads: the status line and every datum whole and in order, the first
// details, then one line that counts the others and ends with the data.
TEST_F(PluginOutput, LongAnswerKeepsEveryDatumWithin8192Bytes) {
  std::vector<std::string> names, data, details;
  for (int n = 0; n < 255; ++n) {
    names.push_back("S0." + std::to_string(n) + ": " + std::string(95, 'n'));
    data.push_back("S0." + std::to_string(n) + "=" + (n == 254 ? "U" : std::to_string(n) + "B"));
    details.push_back(names.back() +
                      (n == 254 ? " = not read" : " = " + std::to_string(n) + " Bytes"));
  }
  for (int n = 0; n < 254; ++n) ReportChannel(settings, Read(names[n], std::to_string(n)));
  ReportError(settings, "Read SZL - Id=254: SPS ISO : x");
  ReportChannel(settings, NotRead(names[254]));
  ReportSummary(settings, "(SPS) Press: SZL-Listing / Group=0");
  const std::string answer = Answer();

  EXPECT_LE(answer.size(), 8192u);
  ASSERT_EQ(answer.back(), '\n');
  std::vector<std::string> lines;
  for (size_t at = 0; at < answer.size();) {
    const size_t end = answer.find('\n', at);
    lines.push_back(answer.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 3u);
  const std::string& status = lines.front();
  EXPECT_LE(status.size() + 1, 1023u);
  EXPECT_EQ(status.rfind("SZL CRITICAL - Read SZL - Id=254: SPS ISO : x | ", 0), 0u);
  const std::string& last = lines.back();
  const size_t bar = last.find(" |");
  ASSERT_NE(bar, std::string::npos);
  const std::string on_status = status.substr(status.find(" | ") + 3);
  const size_t on_status_count = std::count(on_status.begin(), on_status.end(), ' ') + 1;
  EXPECT_GT(status.size() + 1 + 1 + data[on_status_count].size(), 1023u) << "as many as fit";
  std::string all_data = on_status + " " + last.substr(bar + 2);
  std::string expected_data;
  for (const std::string& d : data) expected_data += (expected_data.empty() ? "" : " ") + d;
  EXPECT_EQ(all_data, expected_data);

  // The first details as they are, then the count of the others: 255 channels and an error.
  const size_t shown = lines.size() - 2;
  ASSERT_LT(shown, 254u);
  for (size_t i = 0; i < shown; ++i) EXPECT_EQ(lines[1 + i], details[i]);
  EXPECT_EQ(last.substr(0, bar),
            "(and " + std::to_string(255 - shown) + " more channels and 1 more error)");
  EXPECT_GT(answer.size() + details[shown].size() + 1, 8192u) << "as many details as fit";
}

// The same 255 channels with short names fit whole: the count line only when it must.
TEST_F(PluginOutput, AnswerWithinTheLimitIsNotShortened) {
  std::string expected_details;
  for (int n = 0; n < 255; ++n) {
    const std::string name = "S0." + std::to_string(n) + ":";
    ReportChannel(settings, Read(name, "32"));
    expected_details += name + " = 32 Bytes\n";
  }
  const std::string answer = Answer();
  EXPECT_LT(answer.size(), 8192u);
  EXPECT_EQ(answer.find("(and "), std::string::npos);
  std::string without_data;
  for (size_t at = answer.find('\n') + 1; at < answer.size();) {
    const size_t end = answer.find('\n', at);
    without_data += answer.substr(at, std::min(end, answer.find(" |", at)) - at) + "\n";
    at = end + 1;
  }
  EXPECT_EQ(without_data, expected_details);
}

}  // namespace
}  // namespace szl::test
