// Whole runs of the real szl-sensor through the real Snap7 library against plc-sim.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "support/address_forms.h"
#include "support/plc_sim_fixture.h"
#include "support/plc_sim_group0.h"
#include "support/plugin_runner.h"
#include "support/sensor_dir.h"

namespace szl::test {
namespace {

// The sensor's pause before its one retry of a connection.
constexpr std::chrono::steady_clock::duration kRetryPause = std::chrono::seconds(2);

class SensorRun : public PlcSimTest {
 protected:
  void SetUp() override {
    PlcSimTest::SetUp();
    if (IsSkipped()) return;
    dir_ = std::make_unique<SensorDir>();
    dir_->WriteFile("Press.Prf",
                    S7Profile(Address(), {"SPS-Type...: S7 - 300", "SPS-Profile: Line 4 press",
                                          "Description: Press control", "* S0.17: Modules",
                                          "* S0.28: Components", "* S1.17: Not this group"}));
  }
  static std::vector<TExpectedChannel> Listing(const std::map<int, int>& sizes) {
    return PlcSimListing(sizes);
  }
  std::map<int, int> SizesFromTheLibrary() { return PlcSimSizes(Address()); }
  std::unique_ptr<SensorDir> dir_;
};

TEST_F(SensorRun, GroupZeroInXml) {
  auto sizes = SizesFromTheLibrary();
  ProcessResult r = dir_->Run({"Press.Prf", "Group=0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, DocumentXml(ListingXml(Listing(sizes)) +
                               SummaryXml("(SPS) Press control: SZL-Listing / Group=0")));
  EXPECT_EQ(r.err, "");
  EXPECT_GT(sizes[17], 0) << "plc-sim delivers module identification";
  EXPECT_EQ(sizes[177], -1) << "and has no list 177";
}

TEST_F(SensorRun, ServerReadsTheWholeOutputInOneWrite) {
  ProcessOptions options;
  options.record_writes = true;
  for (const std::string flavour :
       {"Output=Xml", "Output=Statistic", "Output=ConText", "Output=Nagios"}) {
    ProcessResult r = dir_->Run({"Press.Prf", flavour, "Profiler.Prf"}, options);
    EXPECT_EQ(r.exit_code, 0) << flavour;
    EXPECT_NE(r.out.find("SZL-Listing / Group=0"), std::string::npos) << flavour;
    EXPECT_EQ(r.out_writes, std::vector<std::string>{r.out}) << flavour;
  }
}

// The system calls of Snap7's exchanges in a whole run, by strace: each request is one send, and
// its answer one wait and two reads (the header, then the rest, which came with it), so that
// sends, waits and reads keep to 1 : 1 : 2. The purge at the disconnect reads once more when the
// peer's close has already come, which depends on how soon the peer ends. The selects are the
// connect's wait and the purge at the disconnect, however many requests.
TEST_F(SensorRun, AnExchangeIsOneSendOneWaitAndTwoReads) {
  if (!*SZL_STRACE) GTEST_SKIP() << "strace was not found";
  const std::string log = dir_->File("strace.txt");
  // The leak check of a sanitized build stops the process's threads by ptrace, which strace
  // already holds: it is left to the other tests there.
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer =
      "ASAN_OPTIONS=" + std::string(asan_options ? asan_options : "") + ":detect_leaks=0";
  const ProcessResult r = RunProcess(
      {SZL_STRACE, "-f", "-qq", "-o", log, "-e", "trace=sendto,recvfrom,poll,select,pselect6", "-E",
       sanitizer, dir_->File("szl-sensor"), "Press.Prf", "Group=0"},
      {.working_dir = dir_->Path()});
  if (r.exit_code != 0 && !dir_->Exists("strace.txt")) GTEST_SKIP() << "strace: " << r.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.out.find("SZL-Listing / Group=0"), std::string::npos) << r.out;
  std::map<std::string, int> calls;
  static const std::regex call(R"(^(?:\d+ +)?(\w+)\()");
  std::istringstream lines(dir_->ReadFile("strace.txt"));
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, call)) ++calls[m[1]];
  const int requests = calls["sendto"];
  EXPECT_GE(requests, 34) << "the connection's two, the clock, the directory, 31 SZLs";
  EXPECT_EQ(calls["poll"], requests);
  EXPECT_GE(calls["recvfrom"], 2 * requests);
  EXPECT_LE(calls["recvfrom"], 2 * requests + 1);
  EXPECT_LE(calls["select"] + calls["pselect6"], 3);
}

TEST_F(SensorRun, GroupZeroInTheLineFlavours) {
  auto sizes = SizesFromTheLibrary();
  const std::string summary = SummaryLine("(SPS) Press control: SZL-Listing / Group=0");
  EXPECT_EQ(dir_->Run({"Press.Prf", "Output=Statistic"}).out,
            LineDocument(StatisticListing(Listing(sizes)) + summary));
  EXPECT_EQ(dir_->Run({"Press.Prf", "Output=ConText", "Group=0"}).out,
            LineDocument(ConTextListing(Listing(sizes)) + summary));
}

// The plugin flavour as the sensor writes it, and as a check command run from the root
// directory by "env --chdir" gives it to the Icinga-style runner.
TEST_F(SensorRun, GroupZeroInThePluginFlavour) {
  auto sizes = SizesFromTheLibrary();
  const std::string summary = "(SPS) Press control: SZL-Listing / Group=0";
  ProcessResult r = dir_->Run({"Press.Prf", "Output=Nagios"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, PluginAnswer("OK", summary, PluginListing(Listing(sizes))));
  if (const std::string missing = PluginRunnerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  std::vector<std::string> command = PluginRunnerCommand();
  command.insert(command.end(), {"/usr/bin/env", "--chdir=" + dir_->Path(), "./szl-sensor",
                                 "Press.Prf", "Group=0", "Output=Nagios"});
  ProcessResult read = RunProcess(command, {.working_dir = "/"});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, RunnerReport(0, "OK", summary, PluginListing(Listing(sizes))));
}

TEST_F(SensorRun, TracedRunLeavesTheWholeStoryInTheTrace) {
  auto sizes = SizesFromTheLibrary();
  ProcessResult r = dir_->Run({"Press.Prf", "Profiler.Prf", "Group=0", "#from the server"});
  ASSERT_EQ(r.exit_code, 0);
  std::string trace = WithoutTimeStamps(dir_->ReadFile("Profiler.Trc"));
  const std::string head = trace::Opening("Press.Prf Profiler.Prf Group=0", Address(), "S7-300") +
                           trace::Connection("PG", Address(), 0, 2, 480);
  ASSERT_EQ(trace.substr(0, head.size()), head);
  // plc-sim answers the clock with the machine's local time, read a moment ago.
  const std::string clock =
      trace.substr(head.size(), trace.find("\r\n", head.size()) + 2 - head.size());
  auto shown = [](time_t t) {
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%d.%m.%y %H:%M", &local);
    return trace::Clock(text);
  };
  time_t now = time(nullptr);
  EXPECT_TRUE(clock == shown(now) || clock == shown(now - 60)) << clock << " vs " << shown(now);
  const std::string rest = trace.substr(head.size() + clock.size());
  const std::string listing = trace::StepOk("SZL-Listing");
  ASSERT_TRUE(rest.starts_with(listing)) << rest;
  std::string reads;
  for (const auto& [number, name] : PlcSimGroup0())
    if (sizes[number] >= 0) reads += trace::ReadOk(number);
  const std::string tail = reads + trace::Ending();
  ASSERT_TRUE(rest.ends_with(tail)) << rest;
  // Between them the directory's bytes, dumped.
  ASSERT_GE(rest.size(), listing.size() + tail.size());
  const std::string dump = rest.substr(listing.size(), rest.size() - listing.size() - tail.size());
  std::vector<uint8_t> bytes;
  static const std::regex hex_byte("([0-9A-F]{2}) ");
  for (std::sregex_iterator it(dump.begin(), dump.end(), hex_byte), end; it != end; ++it)
    bytes.push_back(static_cast<uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(dump, trace::Dump(bytes));
}

TEST_F(SensorRun, GroupWithoutIdsHasOnlyTheSummary) {
  ProcessResult r = dir_->Run({"Press.Prf", "Group=200"});
  EXPECT_EQ(r.out, DocumentXml(SummaryXml("(SPS) Press control: SZL-Listing / Group=200")));
}

TEST_F(SensorRun, LogoProfileConnectsByTsapsAndReadsNoClock) {
  dir_->WriteFile("Logo.Prf", S7Profile(Address(), {"SPS-Type...: LOGO!", "SPS-Local..: 01.00",
                                                    "SPS-Remote.: 02.00", "Description: Pumps"}));
  ProcessResult r = dir_->Run({"Logo.Prf", "Group=1", "Profiler.Prf", "Output=ConText"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string end = LineDocument(SummaryLine("(SPS) Pumps: SZL-Listing / Group=1"));
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  std::string trace = WithoutTimeStamps(dir_->ReadFile("Profiler.Trc"));
  // No connection type, and no clock between the PDU sizes and the listing.
  EXPECT_TRUE(trace.starts_with(
      trace::Opening("Logo.Prf Group=1 Profiler.Prf Output=ConText", Address(), "LOGO!") +
      trace::StepOk("Unit Connection") + trace::ConnectedByTsap(Address(), "01.00", "02.00") +
      trace::Pdu(480, 480) + trace::StepOk("SZL-Listing")))
      << trace;
}

TEST_F(SensorRun, EachConnectionTypeConnects) {
  for (const std::string letter : {"PG", "OP", "S7 Basic", "?"}) {
    dir_->WriteFile("T.Prf", S7Profile(Address(), {"SPS-ConTyp.: " + letter}));
    ProcessResult r = dir_->Run({"T.Prf", "Group=200", "Output=ConText"});
    EXPECT_EQ(r.out, LineDocument(SummaryLine("(SPS) : SZL-Listing / Group=200"))) << letter;
  }
}

// 127.b.c.d written as 127.0b.0c.0d: read as octal it is another loopback address (or none), so
// a run that does not read it as decimal reaches no server and nothing beyond loopback.
TEST(SensorRunAddress, LeadingZerosAreReadAsDecimal) {
  std::string address;
  std::string padded;
  for (int salt = 0; padded.empty() || inet_addr(padded.c_str()) == inet_addr(address.c_str());
       ++salt) {
    address = LoopbackAddressForCurrentTest(salt);
    padded = address;
    for (size_t at = padded.find('.'); at != std::string::npos; at = padded.find('.', at + 2))
      padded.insert(at + 1, "0");
  }
  PlcSim sim(address);
  if (!sim.Running()) GTEST_SKIP() << sim.SkipReason();
  SensorDir dir;
  dir.WriteFile("S7.Prf", S7Profile(padded + " hall 2"));
  dir.WriteFile("Logo.Prf",
                S7Profile(padded + " hall 2",
                          {"SPS-Type...: LOGO!", "SPS-Local..: 01.00", "SPS-Remote.: 02.00"}));
  const std::string shown = padded + " hall 2";
  for (const auto& [profile, connected] :
       {std::pair{"S7.Prf", trace::Connected(shown, 0, 2)},
        std::pair{"Logo.Prf", trace::ConnectedByTsap(shown, "01.00", "02.00")}}) {
    ProcessResult r = dir.Run({profile, "Group=200", "Output=ConText", "Profiler.Prf"});
    EXPECT_EQ(r.out, LineDocument(SummaryLine("(SPS) : SZL-Listing / Group=200"))) << profile;
    EXPECT_NE(WithoutTimeStamps(dir.ReadFile("Profiler.Trc")).find(connected), std::string::npos)
        << "the trace shows the address as the profile has it";
  }
}

// Every other form of an address is answered as a host name is, at once and without the retry's
// pause: no server listens at the address, so a form that reached the library as an address
// would end in "Connection refused" two seconds later.
TEST(SensorRunAddress, OtherFormsAreInvalidAddressesWithoutThePause) {
  const std::string address = LoopbackAddressForCurrentTest();
  std::vector<std::string> forms = OtherFormsOfAddress(address);
  forms.insert(forms.end(), {"localhost", " " + address, address + "x", address + ":102"});
  SensorDir dir;
  for (const std::string& form : forms) {
    dir.WriteFile("S7.Prf", S7Profile(form));
    dir.WriteFile("Logo.Prf", S7Profile(form, {"SPS-Type...: LOGO!", "SPS-Local..: 01.00",
                                               "SPS-Remote.: 02.00"}));
    for (const std::string profile : {"S7.Prf", "Logo.Prf"}) {
      ProcessResult r;
      const auto took = WallTimeOf([&] { return dir.Run({profile, "Output=ConText"}); }, &r);
      EXPECT_EQ(r.out, "# Error: Unit Connection: SPS TCP : Invalid address\r\n\r\n")
          << profile << " '" << form << "'";
      // Within a run that ends at once, measured beside it, and short of the pause.
      const auto at_once = WallTimeOf([&] { return dir.Run({"--version"}); });
      EXPECT_LT(took, at_once + kRetryPause) << profile << " '" << form << "'";
    }
  }
}

TEST(SensorRunRefused, NothingListeningGivesOneReportAfterOneRetry) {
  // An address of its own where no server listens.
  std::string address = LoopbackAddressForCurrentTest();
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile(address));
  ProcessOptions options;
  options.record_writes = true;
  auto started = std::chrono::steady_clock::now();
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"}, options);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_code, 0);
  // What the run wrote before the retry's pause is written before it.
  EXPECT_EQ(
      r.out_writes,
      (std::vector<std::string>{
          XmlOpening(), ErrorXml("Unit Connection: SPS TCP : Connection refused") + XmlClosing()}));
  EXPECT_EQ(WithoutTimeStamps(dir.ReadFile("Profiler.Trc")),
            trace::Opening("P.Prf Profiler.Prf", address, "") + trace::ConnectionType("PG") +
                trace::Retry() +
                trace::StepFailed("Unit Connection", "SPS TCP : Connection refused") +
                trace::Ending());
  EXPECT_GE(took, kRetryPause) << "the retry waits two seconds";
}

}  // namespace
}  // namespace szl::test
