// ReadProfile on arbitrary profile bytes, compared field by field with a reference reading of the
// same lines.
//
// Input: the first line is the run's group in decimal (0 when it is no number); the rest, line
// ends and all, is the profile file.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/integer_text.h"
#include "base/run_settings.h"
#include "platform/fault.h"
#include "reference.h"
#include "run/profile.h"
#include "support/expected_output.h"
#include "support/memory_platform.h"

namespace {

constexpr size_t kValueLength = 99;

struct TExpected {
  std::string address, rack, slot, type, local_tsap, remote_tsap, label, description;
  uint16_t connection_type = 1;
  std::vector<std::string> channel_names;
};

TExpected ReferenceProfile(std::string_view content, int32_t group) {
  TExpected e;
  struct TKey {
    std::string_view key;
    std::string* field;
  };
  const TKey keys[] = {{"IP-Addr....: ", &e.address},    {"SPS-Rack...: ", &e.rack},
                       {"SPS-Slot...: ", &e.slot},       {"SPS-Type...: ", &e.type},
                       {"SPS-Local..: ", &e.local_tsap}, {"SPS-Remote.: ", &e.remote_tsap},
                       {"SPS-Profile: ", &e.label},      {"Description: ", &e.description}};
  const std::string prefix = "* S" + std::to_string(group) + ".";
  for (const std::string& line : szl::fuzz::ReferenceLines(content)) {
    const std::string_view view(line);
    for (const TKey& k : keys)
      if (view.substr(0, 13) == k.key) *k.field = line.substr(13, kValueLength);
    if (view.substr(0, 13) == "SPS-ConTyp.: ") {
      const char letter = line.size() > 13 ? line[13] : '\0';
      e.connection_type = letter == 'P' ? 1 : letter == 'O' ? 2 : letter == 'S' ? 3 : 0;
    }
    if (view.substr(0, prefix.size()) == prefix && e.channel_names.size() < 128)
      e.channel_names.push_back(line.substr(2, kValueLength));
  }
  if (e.type.substr(0, 5) == "S7 - ") e.type = "S7-" + e.type.substr(5);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t lf = input.find('\n');
  const std::string_view group_text = input.substr(0, lf);
  const std::string_view content = lf == std::string_view::npos ? "" : input.substr(lf + 1);
  int32_t group = 0;
  std::from_chars(group_text.data(), group_text.data() + group_text.size(), group);

  szl::test::MemoryPlatform sys;
  const std::string path = sys.current_dir + "\\Fuzz.Prf";
  sys.files[path] = std::string(content);
  szl::RunSettings run(sys);
  run.ProfilePath = path;
  run.Group = group;

  bool usable = false;
  bool fault = false;
  try {
    usable = szl::ReadProfile(run);
  } catch (const szl::TFault&) {
    fault = true;
  }

  const TExpected e = ReferenceProfile(content, group);
  FUZZ_CHECK(run.PlcAddress == e.address);
  FUZZ_CHECK(run.RackText == e.rack);
  FUZZ_CHECK(run.SlotText == e.slot);
  FUZZ_CHECK(run.PlcType == e.type);
  FUZZ_CHECK(run.LocalTsapText == e.local_tsap);
  FUZZ_CHECK(run.RemoteTsapText == e.remote_tsap);
  FUZZ_CHECK(run.ProfileLabel == e.label);
  FUZZ_CHECK(run.Description == e.description);
  FUZZ_CHECK(run.ConnectionType == e.connection_type);

  // The table is filled from its first entry on, and only with this group's names.
  const std::string group_head = "S" + std::to_string(group) + ".";
  for (size_t i = 0; i < run.ChannelNames.size(); ++i) {
    const std::string& entry = run.ChannelNames[i];
    FUZZ_CHECK(entry.size() <= kValueLength);
    if (i < e.channel_names.size()) {
      FUZZ_CHECK(entry == e.channel_names[i]);
      FUZZ_CHECK(entry.rfind(group_head, 0) == 0);
    } else {
      FUZZ_CHECK(entry.empty());
    }
  }
  for (const std::string* field :
       {&run.PlcAddress, &run.RackText, &run.SlotText, &run.LocalTsapText, &run.RemoteTsapText,
        &run.ProfileLabel, &run.Description})
    FUZZ_CHECK(field->size() <= kValueLength);

  const bool complete = !e.address.empty() && !e.rack.empty() && !e.slot.empty();
  const auto rack = szl::TryIntegerOfText(e.rack);
  const auto slot = szl::TryIntegerOfText(e.slot);
  if (!complete) {
    FUZZ_CHECK(!usable && !fault);
    FUZZ_CHECK(sys.FlushOut() ==
               szl::test::StartupErrorXml("Error 1007: Profile Parameters invalid..."));
  } else if (!rack || !slot) {
    // A rack or slot that is no integer is a fault of its own, and nothing is written.
    FUZZ_CHECK(fault && sys.FlushOut().empty());
  } else {
    FUZZ_CHECK(usable && !fault && sys.FlushOut().empty());
    FUZZ_CHECK(run.Rack == *rack && run.Slot == *slot);
  }
  return 0;
}
