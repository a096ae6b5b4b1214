// The monitor output, compared byte for byte, CR LF included.
#include "output/monitor_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>

#include "output/output_flavours.h"
#include "output/output_lines.h"
#include "output/plugin_text.h"
#include "support/run_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

class MonitorOutput : public RunFixture {};

// A channel as the line flavours show it; the key and the ID matter to the plugin flavour only.
TChannelRecord Record(std::string_view name, std::string_view value, std::string_view unit) {
  return {0, name.substr(0, name.find(':')), name, value, unit, true};
}

struct TFlavourCase {
  std::string flavour;
  std::string expected;
};

void PrintTo(const TFlavourCase& c, std::ostream* os) { *os << "flavour " << c.flavour; }

class Frame : public MonitorOutput, public ::testing::WithParamInterface<TFlavourCase> {};

TEST_P(Frame, OfEachFlavour) {
  settings.Flavour = MakeOutputFlavour(GetParam().flavour);
  BeginOutput(settings);
  EndOutput(settings);
  EXPECT_EQ(sys.FlushOut(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(MonitorOutput, Frame,
                         ::testing::Values(TFlavourCase{"XML", "\r\n<Prtg>\r\n\r\n</Prtg>\r\n\r\n"},
                                           TFlavourCase{"Statistic", "\r\n"},
                                           TFlavourCase{"ConText", "\r\n"}));

struct TChannelCase {
  std::string flavour;
  std::string unit;
  std::string expected;
};

void PrintTo(const TChannelCase& c, std::ostream* os) {
  *os << "flavour " << c.flavour << " unit '" << c.unit << "'";
}

class Channel : public MonitorOutput, public ::testing::WithParamInterface<TChannelCase> {};

TEST_P(Channel, InEachFlavourWithAndWithoutUnit) {
  settings.Flavour = MakeOutputFlavour(GetParam().flavour);
  ReportChannel(settings, Record("Rack/Stat. Status Info", "42", GetParam().unit));
  EXPECT_EQ(sys.FlushOut(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MonitorOutput, Channel,
    ::testing::Values(
        TChannelCase{
            "XML", "Bytes",
            "\r\n<Result><Channel>Rack/Stat. Status Info</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>Bytes</CustomUnit>\r\n<Value>42</Value></Result>\r\n"},
        TChannelCase{"XML", "",
                     "\r\n<Result><Channel>Rack/Stat. Status "
                     "Info</Channel>\r\n<Value>42</Value></Result>\r\n"},
        TChannelCase{"Statistic", "Bytes",
                     "Message.Rack_Stat._Status_Info: Rack/Stat. Status Info (Bytes)\r\n"
                     "Statistic.Rack_Stat._Status_Info: 42\r\n\r\n"},
        TChannelCase{"Statistic", "",
                     "Message.Rack_Stat._Status_Info: Rack/Stat. Status Info (#)\r\n"
                     "Statistic.Rack_Stat._Status_Info: 42\r\n\r\n"},
        TChannelCase{"ConText", "Bytes",
                     "ConText.Rack_Stat._Status_Info 42, <Rack/Stat. Status Info (Bytes)>\r\n"},
        TChannelCase{"ConText", "",
                     "ConText.Rack_Stat._Status_Info 42, <Rack/Stat. Status Info (#)>\r\n"}));

TEST_F(MonitorOutput, StatisticWritesTheFirstTenChannelsButCountsAll) {
  settings.Flavour = MakeOutputFlavour("Statistic");
  for (int i = 1; i <= 12; ++i)
    ReportChannel(settings, Record("C" + std::to_string(i), "1", "Bytes"));
  EXPECT_EQ(settings.ChannelCount, 12);
  EXPECT_NE(sys.FlushOut().find("Message.C10: C10 (Bytes)\r\n"), std::string::npos);
  EXPECT_EQ(sys.FlushOut().find("C11"), std::string::npos);
  EXPECT_EQ(sys.FlushOut().find("C12"), std::string::npos);
}

TEST_F(MonitorOutput, ConTextWritesEveryChannel) {
  settings.Flavour = MakeOutputFlavour("ConText");
  std::string expected;
  for (int i = 1; i <= 13; ++i) {
    const std::string name = "C" + std::to_string(i);
    ReportChannel(settings, Record(name, "1", "Bytes"));
    expected += "ConText." + name + " 1, <" + name + " (Bytes)>\r\n";
  }
  EXPECT_EQ(sys.FlushOut(), expected) << "the limit is the statistic flavour's";
}

// The error, summary and start-up error texts of each flavour.
struct TTextsCase {
  std::string flavour;
  std::string error, summary, startup;
};

void PrintTo(const TTextsCase& c, std::ostream* os) { *os << "flavour " << c.flavour; }

class Texts : public MonitorOutput, public ::testing::WithParamInterface<TTextsCase> {
 protected:
  Texts() { settings.Flavour = MakeOutputFlavour(GetParam().flavour); }
};

TEST_P(Texts, ErrorIsTrimmedAndFailsTheRun) {
  ReportError(settings, " Unit Connection: SPS x\r\n");
  EXPECT_EQ(sys.FlushOut(), GetParam().error);
  EXPECT_TRUE(settings.RunFailed);
}

TEST_P(Texts, SummaryIsTrimmed) {
  ReportSummary(settings, "  (SPS) Press: SZL-Listing / Group=0 ");
  EXPECT_EQ(sys.FlushOut(), GetParam().summary);
  EXPECT_FALSE(settings.RunFailed);
}

TEST_P(Texts, StartupErrorIsNoPlcFailure) {
  ReportStartupError(settings, "  Error 1007: Profile Parameters invalid...  ");
  EXPECT_EQ(sys.FlushOut(), GetParam().startup);
  EXPECT_FALSE(settings.RunFailed) << "a start-up error is no PLC failure";
}

INSTANTIATE_TEST_SUITE_P(
    MonitorOutput, Texts,
    ::testing::Values(
        TTextsCase{"XML", "<Error>1</Error>\r\n<Text>Unit Connection: SPS x</Text>\r\n\r\n",
                   "\r\n<Text>(SPS) Press: SZL-Listing / Group=0</Text>\r\n",
                   "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1007: Profile Parameters "
                   "invalid...</Text>\r\n\r\n</Prtg>\r\n"},
        TTextsCase{"Statistic", "# Error: Unit Connection: SPS x\r\n",
                   "# (SPS) Press: SZL-Listing / Group=0\r\n",
                   "  Error 1007: Profile Parameters invalid...  \r\n"},
        TTextsCase{"ConText", "# Error: Unit Connection: SPS x\r\n",
                   "# (SPS) Press: SZL-Listing / Group=0\r\n",
                   "  Error 1007: Profile Parameters invalid...  \r\n"}));

class TraceFileFailed : public MonitorOutput, public ::testing::WithParamInterface<std::string> {};

TEST_P(TraceFileFailed, IsOneLineOutsideAnyDocumentInEachFlavour) {
  settings.Flavour = MakeOutputFlavour(GetParam());
  ReportTraceFileFailed(settings);
  EXPECT_EQ(sys.FlushOut(), "* Trace-File failed...\r\n");
}

INSTANTIATE_TEST_SUITE_P(MonitorOutput, TraceFileFailed,
                         ::testing::Values("XML", "Statistic", "ConText"));

TEST_F(MonitorOutput, EmptyTextsGiveEmptyElements) {
  ReportChannel(settings, Record("", "0", ""));
  ReportError(settings, "");
  EXPECT_EQ(sys.FlushOut(),
            "\r\n<Result><Channel></Channel>\r\n<Value>0</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text></Text>\r\n\r\n");
}

TEST(ChannelKeyRule, ReplacesNineCharactersAndKeeps99AfterEachReplacement) {
  EXPECT_EQ(ChannelKey("a b/c\\d[e]f*g(h)i:j._k"), "a_b_c_d_e_f_g_h_i_j._k");
  EXPECT_EQ(ChannelKey(" /\\[]*():"), "_________");
  EXPECT_EQ(ChannelKey("S0.17: Modul Identification"), "S0.17__Modul_Identification");

  const std::string long_name = std::string(9, 'a') + " " + std::string(140, 'b');
  EXPECT_EQ(ChannelKey(long_name), std::string(9, 'a') + "_" + std::string(99, 'b'));
  const std::string plain(300, 'z');
  EXPECT_EQ(ChannelKey(plain), plain) << "a name without the nine characters is its own key";
  const std::string hundred = std::string(50, ' ') + std::string(50, 'q');
  EXPECT_EQ(ChannelKey(hundred), std::string(50, '_') + std::string(50, 'q'));
}

// The texts of Channel, CustomUnit and Text, in document order, as Python's strict XML parser
// reads the document as it stands, with no encoding declared: each text as UTF-8 in hexadecimal,
// one a line; the parser's complaint when it rejects the document.
std::string ParsedTexts(const std::string& document, bool& parsed) {
  const std::string path = ::testing::TempDir() + "strict_parser_output.xml";
  {
    std::ofstream file(path, std::ios::binary);
    file << document;
  }
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "for e in ET.parse(sys.argv[1]).getroot().iter():\n"
      "    if e.tag in ('Channel', 'CustomUnit', 'Text'):\n"
      "        print((e.text or '').encode('utf-8').hex())\n";
  FILE* pipe = ::popen(("python3 -c \"" + script + "\" " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    parsed = false;
    return "popen failed";
  }
  std::string printed;
  for (char buffer[4096]; size_t n = std::fread(buffer, 1, sizeof buffer, pipe);)
    printed.append(buffer, n);
  parsed = ::pclose(pipe) == 0;
  return printed;
}

std::string HexLine(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out + "\n";
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The XML flavour's documents as a strict parser reads them: each text goes in through the
// output procedures, the document must be plain ASCII (so that it reads the same in any code
// page), the parser must accept it, and it must give back the intended text, here in UTF-8.
TEST_F(MonitorOutput, StrictParserReadsEveryText) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  struct TCase {
    std::string in, parsed;
  };
  using namespace std::string_literals;
  const std::string ninety_eight(98, 'x');
  const std::vector<TCase> cases = {
      {"AT&T; &nbsp; R&D", "AT&T; &nbsp; R&D"},
      {"<b>]]></b>", "<b>]]></b>"},
      {"&amp; &#65; &#x42; &#xFC;", "& A B \u00fc"},
      {"&#0; &#xFFFE; &#xD800; &#X41;", "&#0; &#xFFFE; &#xD800; &#X41;"},
      {"a\x01|\x1b|\0|\r\n|\tb"s, "a?|?|?|??|\tb"},
      // Windows-1252, as a Windows editor saves a profile.
      {"Pressensteuerung Halle S\xFC"
       "d \x80 \x84Zu\x93 \x9F \xA0\xFF",
       "Pressensteuerung Halle S\u00fcd \u20ac \u201eZu\u201c \u0178 \u00a0\u00ff"},
      {"\x81\x8D\x8F\x90\x9D", "?????"},
      // UTF-8, from one to four bytes a character.
      {"Halle S\xC3\xBC"
       "d \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Halle S\u00fcd \u20ac \U0001f600"},
      // What the profile's 99-character cut leaves of 98 characters and a UTF-8 u-umlaut: its
      // first byte alone, read as Windows-1252.
      {ninety_eight + "\xC3", ninety_eight + "\u00c3"},
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c\xEF\xBF\xBD",
       "a?b?c\ufffd"},
      // Not UTF-8: an overlong form and a surrogate are bytes of Windows-1252.
      {"\xC0\xAF \xED\xA0\x80", "\u00c0\u00af \u00ed\u00a0\u20ac"},
  };
  BeginOutput(settings);
  for (const TCase& c : cases) {
    ReportChannel(settings, Record(c.in, "1", c.in));
    ReportError(settings, c.in);
  }
  EndOutput(settings);
  EXPECT_TRUE(IsAscii(sys.FlushOut()));
  bool parsed = false;
  const std::string printed = ParsedTexts(sys.FlushOut(), parsed);
  ASSERT_TRUE(parsed) << "the parser rejects the output:\n" << printed;
  std::string expected;
  for (const TCase& c : cases)
    expected += HexLine(c.parsed) + HexLine(c.parsed) + HexLine(c.parsed);
  EXPECT_EQ(printed, expected);

  // A start-up error's document follows the same rule, the profile path of error 1006 included.
  sys.FlushOut().clear();
  ReportStartupError(settings,
                     "Error 1006: Profile D:\\Sensors\\Pr\xFC"
                     "f.Prf missing...");
  EXPECT_TRUE(IsAscii(sys.FlushOut()));
  EXPECT_EQ(ParsedTexts(sys.FlushOut(), parsed),
            HexLine("Error 1006: Profile D:\\Sensors\\Pr\u00fcf.Prf missing..."));
  EXPECT_TRUE(parsed);
}

TEST_F(MonitorOutput, OnlyTheXmlFlavourEscapes) {
  ReportChannel(settings, Record("S0.1: Pumps & valves", "1", "B<ytes"));
  ReportSummary(settings, "(SPS) R&D: SZL-Listing / Group=0");
  ReportError(settings, "Step: <bad>");
  EXPECT_NE(sys.FlushOut().find("<Channel>S0.1: Pumps &amp; valves</Channel>"), std::string::npos);
  EXPECT_NE(sys.FlushOut().find("<CustomUnit>B&lt;ytes</CustomUnit>"), std::string::npos);
  EXPECT_NE(sys.FlushOut().find("<Text>(SPS) R&amp;D: SZL-Listing / Group=0</Text>"),
            std::string::npos);
  EXPECT_NE(sys.FlushOut().find("<Text>Step: &lt;bad&gt;</Text>"), std::string::npos);
}

TEST_F(MonitorOutput, LineFlavoursDoNotEscape) {
  settings.Flavour = MakeOutputFlavour("ConText");
  ReportChannel(settings, Record("P&V \xFC", "1", "Bytes"));
  ReportStartupError(settings, "A & <B> \xFC");
  EXPECT_EQ(sys.FlushOut(), "ConText.P&V_\xFC 1, <P&V \xFC (Bytes)>\r\nA & <B> \xFC\r\n");
}

// The plugin flavour ("Output=Nagios"): the procedures gather the answer, and it is written
// whole once the run is over, LF line ends, the state first.
struct TPluginCase {
  std::string name;
  std::function<void(RunSettings&)> steps;
  std::optional<std::string> fault;  // a fault that no step handles ends the run
  int state;                         // the exit code
  std::string answer;
};

void PrintTo(const TPluginCase& c, std::ostream* os) { *os << c.name; }

class PluginAnswer : public MonitorOutput, public ::testing::WithParamInterface<TPluginCase> {
 protected:
  PluginAnswer() { settings.Flavour = MakeOutputFlavour("Nagios"); }
};

TEST_P(PluginAnswer, IsWrittenWholeOnceTheRunIsOver) {
  const TPluginCase& c = GetParam();
  c.steps(settings);
  EXPECT_EQ(sys.FlushOut(), "") << "nothing is written while the run goes";
  if (c.fault)
    ReportFaultInOutput(settings, *c.fault);
  else
    FinishOutput(settings);
  EXPECT_EQ(sys.FlushOut(), c.answer);
  EXPECT_EQ(OutputExitCode(settings), c.state);
}

void Listing(RunSettings& s) {
  BeginOutput(s);
  ReportChannel(s, Record("S0.17: Modules", "116", "Bytes"));
  ReportChannel(s, Record("S0.18:", "0", ""));
}

INSTANTIATE_TEST_SUITE_P(
    MonitorOutput, PluginAnswer,
    ::testing::Values(
        TPluginCase{"ListingWithoutErrors",
                    [](RunSettings& s) {
                      Listing(s);
                      ReportSummary(s, "  (SPS) Press: SZL-Listing / Group=0 ");
                      EndOutput(s);
                    },
                    std::nullopt, 0,
                    "SZL OK - (SPS) Press: SZL-Listing / Group=0 | 'S0.17: Modules'=116B "
                    "'S0.18:'=0\nS0.17: Modules = 116 Bytes\nS0.18: = 0\n"},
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
        // Each error stands where it happened, the first one on the status line.
        TPluginCase{"TwoErrorsWhileListing",
                    [](RunSettings& s) {
                      Listing(s);
                      ReportError(s, "Read SZL - Id=19: SPS ISO : x");
                      ReportChannel(s, Record("S0.19:", "0", "Bytes"));
                      ReportError(s, "Read SZL - Id=20: SPS ISO : y");
                      EndOutput(s);
                    },
                    std::nullopt, 2,
                    "SZL CRITICAL - Read SZL - Id=19: SPS ISO : x (and 1 more error) | "
                    "'S0.17: Modules'=116B 'S0.18:'=0 'S0.19:'=0B\nS0.17: Modules = 116 Bytes\n"
                    "S0.18: = 0\nError: Read SZL - Id=19: SPS ISO : x\nS0.19: = 0 Bytes\n"
                    "Error: Read SZL - Id=20: SPS ISO : y\n"},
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
        // No text can cut the status line or begin a line of its own, and a label holds
        // together.
        TPluginCase{"TextsThatWouldCutTheAnswer",
                    [](RunSettings& s) {
                      ReportChannel(s, Record("it's = a|b\r\nc", "5", "Bytes"));
                      ReportSummary(s, "(SPS) Line | 4\r\n5: SZL-Listing / Group=0\r\n");
                    },
                    std::nullopt, 0,
                    "SZL OK - (SPS) Line / 4??5: SZL-Listing / Group=0 | 'it''s _ a_b__c'=5B\n"
                    "it's = a/b??c = 5 Bytes\n"}),
    ParamName());

TEST(PluginTextRules, LabelsAndTexts) {
  using namespace std::string_literals;
  EXPECT_EQ(PerfdataLabel("S0.17: it's a = b"), "'S0.17: it''s a _ b'");
  EXPECT_EQ(PerfdataLabel("a|b\tc\x01\x7f\r\n\0e"s), "'a_b_c_____e'");
  EXPECT_EQ(PerfdataLabel("S\xFC-Halle \xC3\xBC"), "'S\xFC-Halle \xC3\xBC'") << "beyond ASCII";
  EXPECT_EQ(PerfdataLabel(""), "''");
  EXPECT_EQ(PluginText("Press | Line 4"), "Press / Line 4");
  EXPECT_EQ(PluginText("a\r\nb\0c\x1b[0m\td\x7f"s), "a??b?c?[0m\td?");
  EXPECT_EQ(PluginText("S\xFC-Halle 'x'=1 \xC3\xBC"), "S\xFC-Halle 'x'=1 \xC3\xBC");
}

// The status line stays within 1023 bytes with its line end; the data that do not fit follow
// after a "|" at the end of the last line, in their order.
TEST_F(MonitorOutput, PluginStatusLineKeepsWithin1023Bytes) {
  settings.Flavour = MakeOutputFlavour("Nagios");
  const auto answer_with_summary = [&](size_t length) {
    settings.Flavour = MakeOutputFlavour("Nagios");
    ReportChannel(settings, Record("c", "1", "Bytes"));
    ReportSummary(settings, std::string(length, 's'));
    FinishOutput(settings);
    std::string text = sys.FlushOut();
    sys.FlushOut().clear();
    return text;
  };
  // "SZL OK - " + summary + " | 'c'=1B" + LF
  EXPECT_EQ(answer_with_summary(1004),
            "SZL OK - " + std::string(1004, 's') + " | 'c'=1B\nc = 1 Bytes\n");
  EXPECT_EQ(answer_with_summary(1005),
            "SZL OK - " + std::string(1005, 's') + "\nc = 1 Bytes | 'c'=1B\n");

  settings.Flavour = MakeOutputFlavour("Nagios");
  std::string data;
  for (int n = 0; n < 255; ++n) {
    const std::string name = "S0." + std::to_string(n) + ": Diag Data DP Slave";
    ReportChannel(settings, Record(name, std::to_string(n), "Bytes"));
    data += " '" + name + "'=" + std::to_string(n) + "B";
  }
  ReportSummary(settings, "(SPS) Press: SZL-Listing / Group=0");
  FinishOutput(settings);
  const std::string answer = sys.FlushOut();
  const size_t first_end = answer.find('\n');
  EXPECT_LE(first_end + 1, 1023u);
  EXPECT_GT(first_end + 1, 1023u - 40) << "as many data as fit";
  const size_t last_begin = answer.rfind('\n', answer.size() - 2) + 1;
  const std::string first = answer.substr(0, first_end);
  const std::string last = answer.substr(last_begin, answer.size() - 1 - last_begin);
  ASSERT_NE(first.find(" | "), std::string::npos);
  ASSERT_NE(last.find(" | "), std::string::npos);
  EXPECT_EQ(first.substr(first.find(" | ") + 2) + last.substr(last.find(" | ") + 2), data);
  EXPECT_EQ(std::count(answer.begin(), answer.end(), '|'), 2) << "two lines hold data";
  EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 256);
}

}  // namespace
}  // namespace szl::test
