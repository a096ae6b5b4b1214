#include "run/profile.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/expected_output.h"
#include "support/run_fixture.h"

namespace szl::test {
namespace {

const std::string kPath = "D:\\Sensors\\P.Prf";
const std::string kMinimal = "IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";

class ProfileTest : public RunFixture {
 protected:
  bool Read(const std::string& content, int32_t group = 0) {
    sys.files[kPath] = content;
    settings.ProfilePath = kPath;
    settings.Group = group;
    return ReadProfile(settings);
  }
};

TEST_F(ProfileTest, ReadsTheExampleProfile) {
  ASSERT_TRUE(Read(
      "IP-Addr....: 192.168.0.10\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7 - 300\r\n"
      "SPS-ConTyp.: PG\r\nSPS-Profile: Line 4 press\r\nDescription: Press control\r\n"
      "* S0.17: Modules\r\n* S0.28: Components\r\n"));
  EXPECT_EQ(settings.PlcAddress, "192.168.0.10");
  EXPECT_EQ(settings.Rack, 0);
  EXPECT_EQ(settings.Slot, 2);
  EXPECT_EQ(settings.PlcType, "S7-300");
  EXPECT_EQ(settings.ConnectionType, 1);
  EXPECT_EQ(settings.ProfileLabel, "Line 4 press");
  EXPECT_EQ(settings.Description, "Press control");
  EXPECT_EQ(settings.ChannelNames[0], "S0.17: Modules");
  EXPECT_EQ(settings.ChannelNames[1], "S0.28: Components");
  EXPECT_EQ(settings.ChannelNames[2], "");
}

// "UTF-8 with BOM", as Windows editors save it: the first line's key is found all the same.
TEST_F(ProfileTest, ByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  ASSERT_TRUE(Read("\xEF\xBB\xBF" + kMinimal +
                   "Description: Pr\xC3\xBC"
                   "fstand\r\n"));
  EXPECT_EQ(settings.PlcAddress, "10.0.0.5");
  EXPECT_EQ(settings.Description,
            "Pr\xC3\xBC"
            "fstand")
      << "the other bytes stay as they are";
}

struct TKeyLineCase {
  std::string lines;  // after the minimal profile
  std::string RunSettings::*field;
  std::string value;
};

void PrintTo(const TKeyLineCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.lines) << " gives " << ::testing::PrintToString(c.value);
}

class KeyLines : public ProfileTest, public ::testing::WithParamInterface<TKeyLineCase> {};

TEST_P(KeyLines, SetTheirField) {
  ASSERT_TRUE(Read(kMinimal + GetParam().lines));
  EXPECT_EQ(settings.*GetParam().field, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    ProfileTest, KeyLines,
    ::testing::Values(
        TKeyLineCase{"IP-Addr....: 10.0.0.1\nIP-Addr....: 10.0.0.9\n", &RunSettings::PlcAddress,
                     "10.0.0.9"},
        TKeyLineCase{"Description:  padded  \n", &RunSettings::Description, " padded  "},
        TKeyLineCase{"description: lower\n", &RunSettings::Description, ""},
        TKeyLineCase{"Description.: dots\n", &RunSettings::Description, ""},
        TKeyLineCase{"Description: " + std::string(150, 'v') + "\n", &RunSettings::Description,
                     std::string(99, 'v')},
        TKeyLineCase{"Description: x\nDescription: \n", &RunSettings::Description, ""},
        TKeyLineCase{"Description: x\nDescription:\n", &RunSettings::Description, "x"},
        TKeyLineCase{"SPS-Local..: 01.00\nSPS-Remote.: 02.00\n", &RunSettings::LocalTsapText,
                     "01.00"},
        TKeyLineCase{"SPS-Local..: 01.00\nSPS-Remote.: 02.00\n", &RunSettings::RemoteTsapText,
                     "02.00"},
        TKeyLineCase{"SPS-Type...: S7 - 1500\n", &RunSettings::PlcType, "S7-1500"},
        TKeyLineCase{"SPS-Type...: S7 -300\n", &RunSettings::PlcType, "S7 -300"},
        TKeyLineCase{"SPS-Type...: S7 - S7 - 300\n", &RunSettings::PlcType, "S7-S7 - 300"},
        TKeyLineCase{"SPS-Type...: LOGO!\n", &RunSettings::PlcType, "LOGO!"},
        TKeyLineCase{"SPS-Profile: Press\x1A"
                     "Description: after Ctrl-Z\n",
                     &RunSettings::Description, ""}));

struct TConnectionTypeCase {
  std::string line;
  uint16_t type;
};

void PrintTo(const TConnectionTypeCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.line);
}

class ConnectionTypeLine : public ProfileTest,
                           public ::testing::WithParamInterface<TConnectionTypeCase> {};

TEST_P(ConnectionTypeLine, CountsFromTheFourteenthCharacterOnly) {
  ASSERT_TRUE(Read(kMinimal + GetParam().line));
  EXPECT_EQ(settings.ConnectionType, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    ProfileTest, ConnectionTypeLine,
    ::testing::Values(TConnectionTypeCase{"", 1}, TConnectionTypeCase{"SPS-ConTyp.: PG\n", 1},
                      TConnectionTypeCase{"SPS-ConTyp.: OP\n", 2},
                      TConnectionTypeCase{"SPS-ConTyp.: S7 Basic\n", 3},
                      TConnectionTypeCase{"SPS-ConTyp.: p\n", 0},
                      TConnectionTypeCase{"SPS-ConTyp.: \n", 0},
                      TConnectionTypeCase{"SPS-ConTyp.: XP\n", 0},
                      TConnectionTypeCase{"SPS-ConTyp.: OP\nSPS-ConTyp.: S\n", 3}));

TEST_F(ProfileTest, ChannelNameLinesOfTheRunsGroupOnly) {
  ASSERT_TRUE(Read(kMinimal +
                       "* S17.1: Pump\n* S18.1: Valve\n* S171.1: Fan\n*S17.2: Tight\n"
                       "* S17.3: " +
                       std::string(120, 'n') + "\n",
                   17));
  EXPECT_EQ(settings.ChannelNames[0], "S17.1: Pump");
  EXPECT_EQ(settings.ChannelNames[1], "S17.3: " + std::string(92, 'n'));
  EXPECT_EQ(settings.ChannelNames[2], "");
}

TEST_F(ProfileTest, ChannelNameLinesOfANegativeGroup) {
  ASSERT_TRUE(Read(kMinimal + "* S-1.5: Minus\n* S1.5: Plus\n", -1));
  EXPECT_EQ(settings.ChannelNames[0], "S-1.5: Minus");
  EXPECT_EQ(settings.ChannelNames[1], "");
}

TEST_F(ProfileTest, ChannelNameLinesBeyondTheTableAreIgnored) {
  std::string lines = kMinimal;
  for (int i = 0; i < 130; ++i)
    lines += "* S0." + std::to_string(i) + ": N" + std::to_string(i) + "\n";
  ASSERT_TRUE(Read(lines));
  EXPECT_EQ(settings.ChannelNames[0], "S0.0: N0");
  EXPECT_EQ(settings.ChannelNames[127], "S0.127: N127");
}

class WithoutAddressRackOrSlot : public ProfileTest,
                                 public ::testing::WithParamInterface<std::string> {};

TEST_P(WithoutAddressRackOrSlot, IsError1007) {
  EXPECT_FALSE(Read(GetParam()));
  EXPECT_EQ(sys.FlushOut(), StartupErrorXml("Error 1007: Profile Parameters invalid..."));
}

INSTANTIATE_TEST_SUITE_P(
    ProfileTest, WithoutAddressRackOrSlot,
    ::testing::Values("SPS-Rack...: 0\nSPS-Slot...: 2\n", "IP-Addr....: 1\nSPS-Slot...: 2\n",
                      "IP-Addr....: 1\nSPS-Rack...: 0\nSPS-Slot...: \n",
                      "IP-Addr....: 1\nSPS-Rack...: 0\nSPS-Slot...: 2\nIP-Addr....: \n"));

TEST_F(ProfileTest, RackIsConvertedBeforeSlot) {
  try {
    Read("IP-Addr....: 1\nSPS-Rack...: 0 \nSPS-Slot...: x\n");
    FAIL() << "no fault";
  } catch (const TFault& f) {
    EXPECT_STREQ(f.what(), "\"0 \" is not a valid integer value");
  }
  EXPECT_THROW(Read("IP-Addr....: 1\nSPS-Rack...: 0\nSPS-Slot...: two\n"), TFault);
  EXPECT_EQ(sys.FlushOut(), "");
  ASSERT_TRUE(Read("IP-Addr....: 1\nSPS-Rack...: $1\nSPS-Slot...:  3\n"));
  EXPECT_EQ(settings.Rack, 1);
  EXPECT_EQ(settings.Slot, 3);
}

TEST_F(ProfileTest, LongLinesAndManyLinesAreReadInOnePass) {
  std::string content = "Description: " + std::string(900'000, 'd') + "\r\n";
  for (int i = 0; i < 5000; ++i) content += "; comment line " + std::to_string(i) + "\n";
  content += kMinimal;
  ASSERT_LE(content.size(), 1u << 20) << "within the profile's limit";
  ASSERT_TRUE(Read(content));
  EXPECT_EQ(settings.Description, std::string(99, 'd'));
  EXPECT_EQ(settings.PlcAddress, "10.0.0.5");
  EXPECT_EQ(sys.opened, std::vector<std::string>{kPath});
}

// A good profile and then more than 1 MiB: no profile, and not read to its end.
TEST_F(ProfileTest, ProfileLongerThanOneMebibyteIsAFault) {
  const std::string content = kMinimal + std::string((1u << 20) + 1 - kMinimal.size(), '\n');
  try {
    Read(content);
    ADD_FAILURE() << "no fault";
  } catch (const TFault& fault) {
    EXPECT_EQ(std::string(fault.what()), "cannot read " + kPath + ": longer than 1048576 bytes");
  }
  EXPECT_EQ(sys.FlushOut(), "");
  EXPECT_NO_THROW(Read(content.substr(0, content.size() - 1))) << "1 MiB exactly is read";
}

TEST_F(ProfileTest, UnreadableProfileIsAFault) {
  sys.unreadable.insert(kPath);
  EXPECT_THROW(Read(kMinimal), TFault);
  EXPECT_EQ(sys.FlushOut(), "");
}

}  // namespace
}  // namespace szl::test
