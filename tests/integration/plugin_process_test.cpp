// The plugin flavour of the real szl-sensor with the real Snap7 library, run as Icinga 2 runs a
// check command: from the root directory, into the base directory by "env --chdir", through the
// Icinga-style runner, which reads the answer as Icinga 2 and Nagios do. Each state with its
// exit code, against the scripted S7 peer's faults and the run's own errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "support/plugin_runner.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"
#include "szl/partial_list_names.h"

namespace szl::test {
namespace {

// The channel of partial list `number` of group 0, named as the listing names it without
// channel-name lines.
TExpectedChannel Channel(int number, int value) {
  std::string name = "S0." + std::to_string(number) + ":";
  if (auto description = PartialListName(number)) name += " " + std::string(*description);
  return {name, value};
}

const std::string kThreeIds = "ids 0x0011,0x0012,0x0013";
const std::string kSummary = "(SPS) : SZL-Listing / Group=0";

struct TPluginRunCase {
  std::string name;
  std::optional<std::vector<std::string>> peer;  // the peer's scenario; none: nothing listens
  std::vector<std::string> args;                 // after the profile's name
  std::function<void(const SensorDir&)> prepare;
  int exit_code;
  std::string status;
  std::vector<TPluginDetail> details;
};

void PrintTo(const TPluginRunCase& c, std::ostream* os) { *os << c.name; }

std::vector<TPluginDetail> Channels255() {
  std::vector<TExpectedChannel> channels;
  for (int n = 0; n < 255; ++n)
    channels.push_back(Channel(n, n == 0 ? 4 + 2 * 255 : n == 0x11 ? 100 : n == 0xFE ? 7 : 32));
  return PluginListing(channels);
}

// The profile's path as error 1006 names it.
std::string Shown(const SensorDir& dir, const std::string& name) {
  return dir.Path() + "\\" + name;
}

std::vector<TPluginRunCase> Cases() {
  const std::string read_failed = "Read SZL - Id=18: SPS CLI : invalid CPU answer";
  const std::string refused = "Unit Connection: SPS TCP : Connection refused";
  const std::string listing_failed = "SZL-Listing: SPS CLI : invalid CPU answer";
  const std::string bad_group = "\"12abc\" is not a valid integer value";
  return {
      {"ThreeChannels",
       std::vector<std::string>{kThreeIds},
       {},
       nullptr,
       0,
       kSummary,
       PluginListing({Channel(17, 32), Channel(18, 32), Channel(19, 32)})},
      // More data than the status line holds: the rest follow on the last line.
      {"DirectoryOf255Ids",
       std::vector<std::string>{"ids 0x0000-0x00FE", "size 0x0011 100", "size 0x00FE 7"},
       {},
       nullptr,
       0,
       kSummary,
       Channels255()},
      {"ConnectionRefused", std::nullopt, {}, nullptr, 2, refused, {PluginError(refused)}},
      {"DirectoryUnreadable",
       std::vector<std::string>{kThreeIds, "on directory dlen=2"},
       {},
       nullptr,
       2,
       listing_failed,
       {PluginError(listing_failed)}},
      {"SzlReadFailed",
       std::vector<std::string>{kThreeIds, "on id=0x0012 dlen=3"},
       {},
       nullptr,
       2,
       read_failed,
       {{"", Channel(17, 32)},
        PluginError(read_failed),
        {"", {Channel(18, 0).name, 0, false}},
        {"", Channel(19, 32)}}},
      {"ProfileWithoutSlot",
       std::nullopt,
       {},
       [](const SensorDir& d) { d.WriteFile("P.Prf", "IP-Addr....: 127.0.0.1\nSPS-Rack...: 0\n"); },
       3,
       "Error 1007: Profile Parameters invalid...",
       {}},
      {"BadGroup", std::nullopt, {"Group=12abc"}, nullptr, 3, bad_group, {}},
      {"TraceFileFailed",
       std::nullopt,
       {"Profiler.Prf"},
       [](const SensorDir& d) { std::filesystem::create_directory(d.File("Profiler.Trc")); },
       3,
       "* Trace-File failed...",
       {}},
  };
}

class PluginRun : public ::testing::TestWithParam<TPluginRunCase> {};

TEST_P(PluginRun, RunnerReadsTheStateAndTheAnswer) {
  if (const std::string missing = PluginRunnerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const TPluginRunCase& c = GetParam();
  const std::string ip = LoopbackAddressForCurrentTest();
  std::unique_ptr<S7Peer> peer;
  if (c.peer) {
    peer = std::make_unique<S7Peer>(ip, *c.peer);
    if (!peer->Running()) GTEST_SKIP() << peer->SkipReason();
  }
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile(ip));
  if (c.prepare) c.prepare(dir);
  std::vector<std::string> command = PluginRunnerCommand();
  command.insert(command.end(), {"/usr/bin/env", "--chdir=" + dir.Path(), "./szl-sensor", "P.Prf",
                                 "Output=Nagios"});
  command.insert(command.end(), c.args.begin(), c.args.end());
  ProcessResult r = RunProcess(command, {.working_dir = "/", .timeout = std::chrono::seconds(40)});
  EXPECT_EQ(r.exit_code, 0) << "the runner found a fault:\n" << r.err;
  const char* state = c.exit_code == 0 ? "OK" : c.exit_code == 2 ? "CRITICAL" : "UNKNOWN";
  EXPECT_EQ(r.out, RunnerReport(c.exit_code, state, c.status, c.details));
}

INSTANTIATE_TEST_SUITE_P(PluginFlavour, PluginRun, ::testing::ValuesIn(Cases()), ParamName());

// The answers byte for byte, and the one the profile's absence gives, whose text names the
// base directory.
TEST(PluginFlavour, AnswersAreTheBuildersBytesInOneWrite) {
  const std::string ip = LoopbackAddressForCurrentTest();
  S7Peer peer(ip, {"ids 0x0000-0x00FE", "size 0x0011 100", "size 0x00FE 7"});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile(ip));
  ProcessOptions options;
  options.record_writes = true;
  ProcessResult r = dir.Run({"P.Prf", "Output=Nagios", "Profiler.Prf"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, PluginAnswer("OK", kSummary, Channels255()));
  EXPECT_EQ(r.out_writes, std::vector<std::string>{r.out});

  r = dir.Run({"Nope.Prf", "Output=Nagios"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, PluginUnknown("Error 1006: Profile " + Shown(dir, "Nope.Prf") + " missing..."));
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace szl::test
