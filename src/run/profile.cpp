#include "run/profile.h"

#include <string>
#include <string_view>

#include "base/integer_text.h"
#include "base/texts.h"
#include "output/monitor_output.h"
#include "platform/text_reader.h"

namespace szl {
namespace {

constexpr size_t kKeyLength = 13;
constexpr size_t kValueLength = kCopyLimit;              // characters 14 to 112
constexpr size_t kLineUsed = kKeyLength + kValueLength;  // nothing beyond character 112 counts
// A profile holds a dozen keys and at most 128 channel-name lines of 112 characters, some 16 KiB
// with comments; a file longer than this is no profile, and reading it whole would cost the run
// unbounded time (700 MB took 54 s).
constexpr size_t kProfileLimit = size_t{1024} * 1024;

struct TKey {
  std::string_view Text;
  std::string RunSettings::*Field;  // null for the connection type, which is a letter
};

const TKey kKeys[] = {
    {"IP-Addr....: ", &RunSettings::PlcAddress},
    {"SPS-Rack...: ", &RunSettings::RackText},
    {"SPS-Slot...: ", &RunSettings::SlotText},
    {"SPS-Type...: ", &RunSettings::PlcType},
    {"SPS-Local..: ", &RunSettings::LocalTsapText},
    {"SPS-Remote.: ", &RunSettings::RemoteTsapText},
    {"SPS-ConTyp.: ", nullptr},
    {"SPS-Profile: ", &RunSettings::ProfileLabel},
    {"Description: ", &RunSettings::Description},
};

uint16_t ConnectionTypeOfLetter(const std::string& line) {
  if (line.size() <= kKeyLength) return 0;
  switch (line[kKeyLength]) {
    case 'P':
      return 1;
    case 'O':
      return 2;
    case 'S':
      return 3;
    default:
      return 0;
  }
}

void ReadKeyLine(RunSettings& settings, const std::string& line) {
  if (line.size() < kKeyLength) return;
  const std::string_view head(line.data(), kKeyLength);
  for (const TKey& key : kKeys) {
    if (head != key.Text) continue;
    if (key.Field)
      settings.*key.Field = line.substr(kKeyLength, kValueLength);
    else
      settings.ConnectionType = ConnectionTypeOfLetter(line);
    return;
  }
}

// Channel-name lines beyond the table's last entry are ignored.
void ReadChannelNameLine(RunSettings& settings, const std::string& line, const std::string& prefix,
                         size_t& filled) {
  if (!StartsWith(line, prefix) || filled == settings.ChannelNames.size()) return;
  settings.ChannelNames[filled++] = line.substr(2, kValueLength);
}

}  // namespace

bool ReadProfile(RunSettings& settings) {
  const std::string prefix = "* S" + std::to_string(settings.Group) + ".";
  size_t filled = 0;
  {
    TTextReader reader(settings.System.OpenRead(settings.ProfilePath), kProfileLimit,
                       "cannot read " + settings.ProfilePath + ": longer than " +
                           std::to_string(kProfileLimit) + " bytes");
    std::string line;
    while (reader.ReadLine(line, kLineUsed)) {
      ReadKeyLine(settings, line);
      ReadChannelNameLine(settings, line, prefix, filled);
    }
  }

  if (StartsWith(settings.PlcType, "S7 - ")) settings.PlcType = "S7-" + settings.PlcType.substr(5);

  if (settings.PlcAddress.empty() || settings.RackText.empty() || settings.SlotText.empty()) {
    ReportStartupError(settings, "Error 1007: Profile Parameters invalid...");
    return false;
  }
  settings.Rack = IntegerOfText(settings.RackText);
  settings.Slot = IntegerOfText(settings.SlotText);
  return true;
}

}  // namespace szl
