// The listing over the fake Snap7: which IDs become channels, their names and values, and what
// the trace and the output show.
#include "szl/szl_channels.h"

#include <gtest/gtest.h>

#include <ostream>

#include "output/monitor_output.h"
#include "output/output_flavours.h"
#include "support/expected_output.h"
#include "support/run_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

constexpr int kItemNotAvailable = 0x00C00000;

class SzlChannels : public ClientFixture {
 protected:
  SzlChannels() { TraceInto(); }
};

TEST_F(SzlChannels, ReportsEachIdOfTheGroupInListOrder) {
  Fake().list_ids = {0x0111, 0x0011, 0x0100, 0x011C, 0x0211};
  Fake().szl_reads[0x0111] = {0, 116};
  Fake().szl_reads[0x0100] = {0, 228};
  Fake().szl_reads[0x011C] = {0, 0};
  settings.Group = 1;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ListingXml({{"S1.17: Modul Identification", 116},
                                        {"S1.0: System-Directory", 228},
                                        {"S1.28:", 0}}));
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{
                              "Cli_ReadSZLList(1447,255)", "Cli_ReadSZL(1447,273,0,16384)",
                              "Cli_ReadSZL(1447,256,0,16384)", "Cli_ReadSZL(1447,284,0,16384)"}));
  EXPECT_EQ(Trace(), trace::StepOk("SZL-Listing") +
                         trace::Dump({0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x11, 0x00, 0x00, 0x01}) +
                         trace::ReadOk(273) + trace::ReadOk(256) + trace::ReadOk(284));
  EXPECT_FALSE(settings.RunFailed);
}

struct TIdsCase {
  const char* name;
  std::vector<uint16_t> ids;
  std::string trace;
};

void PrintTo(const TIdsCase& c, std::ostream* os) { *os << c.name; }

class ListingWithoutChannels : public SzlChannels,
                               public ::testing::WithParamInterface<TIdsCase> {};

TEST_P(ListingWithoutChannels, ReportsNothing) {
  Fake().list_ids = GetParam().ids;
  settings.Group = 1;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), "");
  EXPECT_FALSE(settings.RunFailed);
  EXPECT_EQ(Trace(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(SzlChannels, ListingWithoutChannels,
                         ::testing::Values(TIdsCase{"EmptyList", {}, trace::StepOk("SZL-Listing")},
                                           TIdsCase{"NoIdOfTheGroup",
                                                    {0x0011, 0x0212},
                                                    trace::StepOk("SZL-Listing") +
                                                        trace::Dump({0, 0, 0, 0})}),
                         ParamName());

TEST_F(SzlChannels, OneIdDumpsTwoBytes) {
  Fake().list_ids = {0x00A0};
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ChannelXml("S0.160: Diagnostic Buffer CPU", 16));
  EXPECT_NE(Trace().find(trace::Dump({0, 0})), std::string::npos);
}

TEST_F(SzlChannels, SameIdTwiceIsReadAndReportedTwice) {
  Fake().list_ids = {0x0092, 0x0094, 0x0092};
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ListingXml({{"S0.146: Rack/Stat. Status Info", 16},
                                        {"S0.148: Rack/Stat. Status Info", 16},
                                        {"S0.146: Rack/Stat. Status Info", 16}}));
}

TEST_F(SzlChannels, GroupsOutsideAByteMatchNothing) {
  Fake().list_ids = {0x0011, 0xFF11};
  for (int32_t group : {256, -1, 511}) {
    settings.Group = group;
    ReportSzlChannels(settings, client);
  }
  EXPECT_EQ(sys.FlushOut(), "");
  settings.Group = 255;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ChannelXml("S255.17: Modul Identification", 16));
}

struct TNamesCase {
  std::vector<std::string> entries;  // the profile's channel-name lines of group 1
  std::string name;                  // of SZL 17
};

void PrintTo(const TNamesCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.entries); }

class ChannelNameLines : public RunFixture, public ::testing::WithParamInterface<TNamesCase> {};

TEST_P(ChannelNameLines, NameTheChannel) {
  settings.Group = 1;
  for (size_t i = 0; i < GetParam().entries.size(); ++i)
    settings.ChannelNames[i] = GetParam().entries[i];
  EXPECT_EQ(ChannelName(settings, 17), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    SzlChannels, ChannelNameLines,
    ::testing::Values(TNamesCase{{}, "S1.17: Modul Identification"},
                      TNamesCase{{"S1.17: CPU type"}, "S1.17: CPU type"},
                      TNamesCase{{"S1.17:CPU"}, "S1.17:CPU"},
                      TNamesCase{{"S1.17:    "}, "S1.17: Modul Identification"},
                      TNamesCase{{"S1.17: first", "S1.17: second"}, "S1.17: second"},
                      TNamesCase{{"S1.17: first", "", "S1.17: after the end"}, "S1.17: first"},
                      TNamesCase{{"S1.170: other"}, "S1.17: Modul Identification"},
                      TNamesCase{{"S01.17: zero"}, "S1.17: Modul Identification"},
                      TNamesCase{{"s1.17: lower"}, "S1.17: Modul Identification"},
                      TNamesCase{{"S1.17: x: y"}, "S1.17: x: y"}));

TEST_F(SzlChannels, ChannelNameWithoutDescriptionAndTheTablesLastEntry) {
  settings.Group = 1;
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
  ReportSzlChannels(settings, client);
  // The error stands before the channel it belongs to; the CPU's no-such-list stays silent.
  EXPECT_EQ(sys.FlushOut(),
            ChannelXml("S0.17: Modul Identification", 0) +
                ErrorXml("Read SZL - Id=18: SPS Library Error (-1)") +
                ListingXml({{"S0.18: CPU Characteristics", 0}, {"S0.19: User Memory Areas", 16}}));
  EXPECT_EQ(Trace().find("Id=17"), std::string::npos);
  EXPECT_NE(Trace().find(trace::ReadFailed(18, "SPS Library Error (-1)")), std::string::npos);
  EXPECT_TRUE(settings.RunFailed);
}

// Which SZLs count as read, as the plugin flavour shows them: one the CPU has no list for was
// read and is empty; one whose read failed, and every one after a transport failure, was not.
TEST_F(SzlChannels, SzlsNotReadHaveNoValueInThePluginFlavour) {
  settings.Flavour = MakeOutputFlavour("Nagios");
  Fake().list_ids = {0x0011, 0x0012, 0x0013, 0x0014, 0x0015};
  Fake().szl_reads[0x0011] = {kItemNotAvailable, 0};
  Fake().szl_reads[0x0012] = {-1, 0};
  Fake().szl_reads[0x0014] = {0x00020000, 0};
  ReportSzlChannels(settings, client);
  FinishOutput(settings);
  const std::string status = sys.FlushOut().substr(0, sys.FlushOut().find('\n'));
  EXPECT_EQ(status.substr(status.find(" | ")), " | S0.17=0B S0.18=U S0.19=16B S0.20=U S0.21=U");
  const std::string answer = sys.FlushOut();
  EXPECT_NE(answer.find("\nS0.21: Block Types = not read\n"), std::string::npos)
      << answer;
}

TEST_F(SzlChannels, FailedListReadEndsTheListing) {
  Fake().list_ids = {0x0011};
  Fake().list_result = 0x02200000;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ErrorXml("SZL-Listing: SPS text of 35651584"));
  EXPECT_EQ(Trace(), trace::StepFailed("SZL-Listing", "SPS text of 35651584"));
  EXPECT_TRUE(settings.RunFailed);
}

class CountNotAskedFor : public SzlChannels, public ::testing::WithParamInterface<int> {};

TEST_P(CountNotAskedFor, IsAFailedRead) {
  Fake().list_ids = {0x0011};
  Fake().list_count = GetParam();
  ReportSzlChannels(settings, client);
  EXPECT_EQ(sys.FlushOut(), ErrorXml("SZL-Listing: SPS Library Error (-1)"));
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(SzlChannels, CountNotAskedFor, ::testing::Values(-3, 256, 100000));

TEST_F(SzlChannels, FullListOf255Ids) {
  for (int i = 0; i < 255; ++i) Fake().list_ids.push_back(static_cast<uint16_t>(0x0700 + i));
  settings.Group = 7;
  ReportSzlChannels(settings, client);
  EXPECT_EQ(settings.ChannelCount, 255);
  EXPECT_NE(sys.FlushOut().find(ChannelXml("S7.254:", 16)), std::string::npos);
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
