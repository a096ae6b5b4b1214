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

// Tests that set no flavour, such as EmptyTextsGiveEmptyElements and OnlyTheXmlFlavourEscapes,
// expect XML documents, so the fixture's settings start in the XML flavour.
class MonitorOutput : public RunFixture {};

// A channel as the line flavours show it; the key and the ID matter to the plugin flavour only.
TChannelRecord Record(std::string_view name, std::string_view value, std::string_view unit) {
  // The key is the name up to its first colon, or the whole name if there is none, because substr
  // with npos takes everything: "S0.17: Modules" gives "S0.17" and "C10" stays "C10". The final
  // true is what separates a read channel from one that was not read.
  return {0, name.substr(0, name.find(':')), name, value, unit, true};
}

struct TFlavourCase {
  std::string flavour;
  std::string expected;
};

// gtest prints the flavour name on failure instead of the bytes of the expected text.
void PrintTo(const TFlavourCase& c, std::ostream* os) { *os << "flavour " << c.flavour; }

class Frame : public MonitorOutput, public ::testing::WithParamInterface<TFlavourCase> {};

// A document with no channels: XML still writes an empty Prtg element wrapped in CR LF, while each
// line flavour writes a single CR LF.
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
  // With no colon in the name, the key is the whole name, and the line flavours write it with the
  // blanks and the slash turned into underscores: "Rack_Stat._Status_Info". With an empty unit,
  // XML leaves out Unit and CustomUnit, and the line flavours write "#" in their place.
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
  // ChannelCount counts every reported channel, including the two that the Statistic flavour does
  // not write.
  EXPECT_EQ(settings.ChannelCount, 12);
  // FlushOut hands back the same gathered text each time it is called, so these three searches all
  // look at the one output.
  EXPECT_NE(sys.FlushOut().find("Message.C10: C10 (Bytes)\r\n"), std::string::npos);
  EXPECT_EQ(sys.FlushOut().find("C11"), std::string::npos);
  EXPECT_EQ(sys.FlushOut().find("C12"), std::string::npos);
}

// Thirteen channels go past the Statistic flavour's ten, which shows that ConText has no such
// limit.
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
  // The flavour is set in the constructor, where GetParam is already available, so each of the
  // three tests below starts in its case's flavour.
  Texts() { settings.Flavour = MakeOutputFlavour(GetParam().flavour); }
};

// The leading blank and the trailing CR LF are trimmed away, and any error marks the run as
// failed.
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

// In XML, a start-up error is a whole Prtg document of its own. The line flavours write it exactly
// as given, blanks included, followed by CR LF.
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

// The same single line in every flavour, with no Prtg wrapper around it, even in XML.
class TraceFileFailed : public MonitorOutput, public ::testing::WithParamInterface<std::string> {};

TEST_P(TraceFileFailed, IsOneLineOutsideAnyDocumentInEachFlavour) {
  settings.Flavour = MakeOutputFlavour(GetParam());
  ReportTraceFileFailed(settings);
  EXPECT_EQ(sys.FlushOut(), "* Trace-File failed...\r\n");
}

INSTANTIATE_TEST_SUITE_P(MonitorOutput, TraceFileFailed,
                         ::testing::Values("XML", "Statistic", "ConText"));

// An empty unit means no CustomUnit element, but empty channel and error texts still give their
// elements, just with nothing inside.
TEST_F(MonitorOutput, EmptyTextsGiveEmptyElements) {
  ReportChannel(settings, Record("", "0", ""));
  ReportError(settings, "");
  EXPECT_EQ(sys.FlushOut(),
            "\r\n<Result><Channel></Channel>\r\n<Value>0</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text></Text>\r\n\r\n");
}

// Each of the nine characters (blank, slash, backslash, square brackets, star, round brackets,
// colon) becomes an underscore, with no merging: ": " in "S0.17: Modul" gives "__".
TEST(ChannelKeyRule, ReplacesNineCharactersAndKeeps99AfterEachReplacement) {
  EXPECT_EQ(ChannelKey("a b/c\\d[e]f*g(h)i:j._k"), "a_b_c_d_e_f_g_h_i_j._k");
  EXPECT_EQ(ChannelKey(" /\\[]*():"), "_________");
  EXPECT_EQ(ChannelKey("S0.17: Modul Identification"), "S0.17__Modul_Identification");

  // 9 'a', a blank and 140 'b' give 9 'a', '_' and 99 'b', so at most 99 characters follow the
  // last replacement.
  const std::string long_name = std::string(9, 'a') + " " + std::string(140, 'b');
  EXPECT_EQ(ChannelKey(long_name), std::string(9, 'a') + "_" + std::string(99, 'b'));
  // With nothing replaced, nothing is cut, even at 300 characters.
  const std::string plain(300, 'z');
  EXPECT_EQ(ChannelKey(plain), plain) << "a name without the nine characters is its own key";
  // The last replacement falls at index 49, and only 50 characters follow it, which is within 99,
  // so the whole name is kept.
  const std::string hundred = std::string(50, ' ') + std::string(50, 'q');
  EXPECT_EQ(ChannelKey(hundred), std::string(50, '_') + std::string(50, 'q'));
}

// The texts of Channel, CustomUnit and Text, in document order, as Python's strict XML parser
// reads the document as it stands, with no encoding declared: each text as UTF-8 in hexadecimal,
// one a line; the parser's complaint when it rejects the document.
std::string ParsedTexts(const std::string& document, bool& parsed) {
  const std::string path = ::testing::TempDir() + "strict_parser_output.xml";
  {
    // Binary mode writes CR LF unchanged, and the inner block closes the file so that it is
    // complete before python reads it.
    std::ofstream file(path, std::ios::binary);
    file << document;
  }
  // The text of each Channel, CustomUnit and Text element is printed as hex, one line per element;
  // "or ''" makes an empty element print an empty line.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "for e in ET.parse(sys.argv[1]).getroot().iter():\n"
      "    if e.tag in ('Channel', 'CustomUnit', 'Text'):\n"
      "        print((e.text or '').encode('utf-8').hex())\n";
  // The script contains no double quotes, so it survives the shell quoting intact. 2>&1 sends the
  // parser's complaint into the returned text.
  FILE* pipe = ::popen(("python3 -c \"" + script + "\" " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    parsed = false;
    return "popen failed";
  }
  std::string printed;
  // Reads until fread returns 0, which happens at end of output or on error.
  for (char buffer[4096]; size_t n = std::fread(buffer, 1, sizeof buffer, pipe);)
    printed.append(buffer, n);
  // A document that fails to parse makes python exit non-zero, so parsed is true only on exit
  // status 0.
  parsed = ::pclose(pipe) == 0;
  return printed;
}

// Lowercase hex of each byte, as Python's hex() writes it: "A" gives "41\n", and UTF-8 "ü" gives
// "c3bc\n".
std::string HexLine(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out + "\n";
}

// The cast keeps bytes of 0x80 and above from comparing as negative chars.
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
  // Well-formed references such as &amp; and &#xFC; come back resolved. &#0;, a noncharacter, a
  // surrogate and the &#X form come back literally. Control characters, Windows-1252's undefined
  // bytes, U+FFFE and U+FFFF become '?', with CR LF giving two, while a tab and U+FFFD stay as
  // they are.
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
  // Everything goes into one document, in case order. Each case's text serves as channel name,
  // unit and error, giving a Channel, a CustomUnit and a Text element.
  BeginOutput(settings);
  for (const TCase& c : cases) {
    ReportChannel(settings, Record(c.in, "1", c.in));
    ReportError(settings, c.in);
  }
  EndOutput(settings);
  // A pure ASCII document can carry ü or € only as character references, and the parser turns
  // those back into the characters.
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
  // The backslashes and the Windows-1252 ü byte of a Windows profile path go through the same
  // conversion.
  ReportStartupError(settings,
                     "Error 1006: Profile D:\\Sensors\\Pr\xFC"
                     "f.Prf missing...");
  EXPECT_TRUE(IsAscii(sys.FlushOut()));
  EXPECT_EQ(ParsedTexts(sys.FlushOut(), parsed),
            HexLine("Error 1006: Profile D:\\Sensors\\Pr\u00fcf.Prf missing..."));
  EXPECT_TRUE(parsed);
}

// The default flavour is XML: &, < and > become entities in Channel, CustomUnit and both kinds of
// Text.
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

// ConText writes the bytes as given: &, <, > and the raw 0xFC byte are untouched. Only the key's
// blank becomes '_'.
TEST_F(MonitorOutput, LineFlavoursDoNotEscape) {
  settings.Flavour = MakeOutputFlavour("ConText");
  ReportChannel(settings, Record("P&V \xFC", "1", "Bytes"));
  ReportStartupError(settings, "A & <B> \xFC");
  EXPECT_EQ(sys.FlushOut(), "ConText.P&V_\xFC 1, <P&V \xFC (Bytes)>\r\nA & <B> \xFC\r\n");
}

}  // namespace
}  // namespace szl::test
