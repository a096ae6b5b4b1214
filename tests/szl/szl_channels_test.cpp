// The listing over the fake Snap7: which IDs become channels, their names and values, and what
// the trace and the output show.
#include "szl/szl_channels.h"

#include <gtest/gtest.h>

#include "plc/snap7.h"
#include "support/run_fixture.h"

namespace szl::test {
namespace {

constexpr int kItemNotAvailable = 0x00C00000;

class SzlChannels : public RunFixture {
 protected:
  std::unique_ptr<TS7Client> client;  // the run's client, as the run sequence holds it
  void SetUp() override {
    TraceInto();
    client = std::make_unique<TS7Client>();
    Fake().calls.clear();
  }
  // The <Channel> names and values of the XML output, as "name=value" lines.
  std::string Channels() {
    std::string result;
    const std::string& out = sys.FlushOut();
    for (size_t at = out.find("<Channel>"); at != std::string::npos;
         at = out.find("<Channel>", at + 1)) {
      size_t end = out.find("</Channel>", at);
      size_t value = out.find("<Value>", end) + 7;
      result += out.substr(at + 9, end - at - 9) + "=" +
                out.substr(value, out.find('<', value) - value) + "\n";
    }
    return result;
  }
};

TEST_F(SzlChannels, ReportsEachIdOfTheGroupInListOrder) {
  Fake().list_ids = {0x0111, 0x0011, 0x0100, 0x011C, 0x0211};
  Fake().szl_reads[0x0111] = {0, 116};
  Fake().szl_reads[0x0100] = {0, 228};
  Fake().szl_reads[0x011C] = {0, 0};
  settings.Group = 1;
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(Channels(), "S1.17: Modul Identification=116\nS1.0: System-Directory=228\nS1.28:=0\n");
  const std::string first =
      "\r\n<Result><Channel>S1.17: Modul Identification</Channel>\r\n<Unit>Custom</Unit>\r\n"
      "<CustomUnit>Bytes</CustomUnit>\r\n<Value>116</Value></Result>\r\n";
  EXPECT_EQ(sys.FlushOut().substr(0, first.size()), first);
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{
                              "Cli_ReadSZLList(1447,255)", "Cli_ReadSZL(1447,273,0,16384)",
                              "Cli_ReadSZL(1447,256,0,16384)", "Cli_ReadSZL(1447,284,0,16384)"}));
  EXPECT_EQ(Trace(),
            "12:34:56 SPS SZL-Listing: OK\r\n"
            "12:34:56 DMP 00 00 00 00 11 01 11 00 00 01 " +
                std::string(18, ' ') +
                "\r\n"
                "12:34:56 SPS Read SZL - Id=273: OK\r\n"
                "12:34:56 SPS Read SZL - Id=256: OK\r\n"
                "12:34:56 SPS Read SZL - Id=284: OK\r\n");
  EXPECT_FALSE(settings.RunFailed);
}

TEST_F(SzlChannels, EmptyListOrNoIdOfTheGroupReportsNothing) {
  for (const std::vector<uint16_t>& ids :
       {std::vector<uint16_t>{}, std::vector<uint16_t>{0x0011, 0x0212}}) {
    sys.FlushOut().clear();
    sys.files[trace_path].clear();
    Fake().list_ids = ids;
    settings.Group = 1;
    ReportSzlChannels(settings, *client);
    EXPECT_EQ(sys.FlushOut(), "");
    EXPECT_FALSE(settings.RunFailed);
  }
  EXPECT_EQ(Trace(), "12:34:56 SPS SZL-Listing: OK\r\n12:34:56 DMP 00 00 00 00 " +
                         std::string(36, ' ') + "\r\n");
}

TEST_F(SzlChannels, OneIdDumpsTwoBytes) {
  Fake().list_ids = {0x00A0};
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(Channels(), "S0.160: Diagnostic Buffer CPU=16\n");
  EXPECT_NE(Trace().find("DMP 00 00 " + std::string(42, ' ') + "\r\n"), std::string::npos);
}

TEST_F(SzlChannels, SameIdTwiceIsReadAndReportedTwice) {
  Fake().list_ids = {0x0092, 0x0094, 0x0092};
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(Channels(),
            "S0.146: Rack/Stat. Status Info=16\nS0.148: Rack/Stat. Status Info=16\n"
            "S0.146: Rack/Stat. Status Info=16\n");
}

TEST_F(SzlChannels, GroupsOutsideAByteMatchNothing) {
  Fake().list_ids = {0x0011, 0xFF11};
  for (int32_t group : {256, -1, 511}) {
    settings.Group = group;
    ReportSzlChannels(settings, *client);
  }
  EXPECT_EQ(sys.FlushOut(), "");
  settings.Group = 255;
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(Channels(), "S255.17: Modul Identification=16\n");
}

TEST_F(SzlChannels, ChannelNamesFromTheProfile) {
  struct TCase {
    std::vector<std::string> entries;
    std::string name;
  };
  for (const auto& c : std::vector<TCase>{
           {{}, "S1.17: Modul Identification"},
           {{"S1.17: CPU type"}, "S1.17: CPU type"},
           {{"S1.17:CPU"}, "S1.17:CPU"},
           {{"S1.17:    "}, "S1.17: Modul Identification"},
           {{"S1.17: first", "S1.17: second"}, "S1.17: second"},
           {{"S1.17: first", "", "S1.17: after the end"}, "S1.17: first"},
           {{"S1.170: other"}, "S1.17: Modul Identification"},
           {{"S01.17: zero"}, "S1.17: Modul Identification"},
           {{"s1.17: lower"}, "S1.17: Modul Identification"},
           {{"S1.17: x: y"}, "S1.17: x: y"},
       }) {
    settings.Group = 1;
    for (auto& e : settings.ChannelNames) e.clear();
    for (size_t i = 0; i < c.entries.size(); ++i) settings.ChannelNames[i] = c.entries[i];
    EXPECT_EQ(ChannelName(settings, 17), c.name) << (c.entries.empty() ? "" : c.entries[0]);
  }
  settings.ChannelNames[0] = "S1.28:   ";
  EXPECT_EQ(ChannelName(settings, 28), "S1.28:   ") << "no description: the blanks stay";
  for (auto& e : settings.ChannelNames) e = "S1.5: x";
  settings.ChannelNames[127] = "S1.5: last of the table";
  EXPECT_EQ(ChannelName(settings, 5), "S1.5: last of the table");
}

TEST_F(SzlChannels, FailedSzlReads) {
  Fake().list_ids = {0x0011, 0x0012, 0x0013};
  Fake().szl_reads[0x0011] = {kItemNotAvailable, 0};
  Fake().szl_reads[0x0012] = {-1, 0};
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(
      Channels(),
      "S0.17: Modul Identification=0\nS0.18: CPU Characteristics=0\nS0.19: User Memory Areas=16\n");
  EXPECT_NE(sys.FlushOut().find(
                "<Error>1</Error>\r\n<Text>Read SZL - Id=18: SPS Library Error (-1)</Text>\r\n\r\n"
                "\r\n<Result><Channel>S0.18: CPU Characteristics</Channel>"),
            std::string::npos)
      << "the error stands before the channel it belongs to";
  EXPECT_EQ(sys.FlushOut().find("Id=17"), std::string::npos) << "the CPU's no-such-list stays silent";
  EXPECT_EQ(Trace().find("Id=17"), std::string::npos);
  EXPECT_NE(Trace().find("SPS Read SZL - Id=18 --> SPS Library Error (-1)"), std::string::npos);
  EXPECT_TRUE(settings.RunFailed);
}

TEST_F(SzlChannels, FailedListReadEndsTheListing) {
  Fake().list_ids = {0x0011};
  Fake().list_result = 0x02200000;
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(sys.FlushOut(),
            "<Error>1</Error>\r\n<Text>SZL-Listing: SPS text of 35651584</Text>\r\n\r\n");
  EXPECT_EQ(Trace(), "12:34:56 SPS SZL-Listing --> SPS text of 35651584\r\n");
  EXPECT_TRUE(settings.RunFailed);
}

TEST_F(SzlChannels, CountTheListingDidNotAskForIsAFailedRead) {
  for (int count : {-3, 256, 100000}) {
    sys.FlushOut().clear();
    settings.RunFailed = false;
    Fake().list_ids = {0x0011};
    Fake().list_count = count;
    ReportSzlChannels(settings, *client);
    EXPECT_EQ(sys.FlushOut(),
              "<Error>1</Error>\r\n<Text>SZL-Listing: SPS Library Error (-1)</Text>\r\n\r\n")
        << count;
    EXPECT_TRUE(settings.RunFailed);
  }
}

TEST_F(SzlChannels, FullListOf255Ids) {
  for (int i = 0; i < 255; ++i) Fake().list_ids.push_back(static_cast<uint16_t>(0x0700 + i));
  settings.Group = 7;
  ReportSzlChannels(settings, *client);
  EXPECT_EQ(settings.ChannelCount, 255);
  EXPECT_NE(sys.FlushOut().find("<Channel>S7.254:</Channel>"), std::string::npos);
}

TEST(ByteTextRule, Kinds) {
  const uint8_t bytes[] = {0, 10, 65, 255};
  std::string text = "unchanged";
  ByteText(bytes, 1, "hex", text);
  EXPECT_EQ(text, "unchanged");
  ByteText(bytes, 1, "Hex", text);
  EXPECT_EQ(text, "0A");
  ByteText(bytes, 2, "Chr", text);
  EXPECT_EQ(text, "A");
  for (int i = 0; i < 4; ++i) {
    ByteText(bytes, i, "Dec", text);
    EXPECT_EQ(text, std::to_string(bytes[i]));
  }
}

}  // namespace
}  // namespace szl::test
