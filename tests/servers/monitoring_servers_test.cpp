// Icinga 2 and Nagios 4 as an admin runs them: each server started once for its suite with a
// configuration of its own, running the Linux release's sensor by the manual's own command
// definitions (read from the manual's text, the folder /opt/szl-sensor made the unpacked release
// tarball's) against three PLCs: plc-sim, a PLC that is stopped (nothing listens on its
// address) and a scripted peer with 255 SZL IDs. Each check is forced, and what the server
// recorded of it is read back (Icinga: its API; Nagios: status.dat and its perfdata file) and
// compared as a whole: the state, the status line, the long output and every datum.
#include "support/monitoring_servers.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/plc_sim.h"
#include "support/plc_sim_group0.h"
#include "support/plugin_runner.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"
#include "szl/partial_list_names.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

// The manual's host; every service of the suite is on it.
const std::string kHost = "press-plc";  // also in the configurations below
const std::string kManualFolder = "/opt/szl-sensor";

const std::vector<std::string> kPeer255 = {"ids 0x0000-0x00FE", "size 0x0011 100", "size 0x00FE 7"};

// The peer's 255 channels, named as the listing names them without channel-name lines: the
// directory itself (4 bytes of header and 2 an ID), the two sizes of its scenario, 32 bytes
// elsewhere.
std::vector<TExpectedChannel> Peer255Listing() {
  std::vector<TExpectedChannel> channels;
  for (int n = 0; n < 255; ++n) {
    std::string name = "S0." + std::to_string(n) + ":";
    if (auto description = PartialListName(n)) name += " " + std::string(*description);
    channels.push_back({name, n == 0 ? 4 + 2 * 255 : n == 0x11 ? 100 : n == 0xFE ? 7 : 32});
  }
  return channels;
}

// What a suite's checks run against: the three PLCs on loopback addresses of the suite's own,
// and the release tarball unpacked into the suite's folder, with a profile for each PLC, given
// to the account that runs the checks as the manual tells an admin to.
struct TPlcs {
  explicit TPlcs(const std::string& suite) {
    if (*SZL_PACKAGE_MISSING) {
      skip_reason = SZL_PACKAGE_MISSING;
      return;
    }
    dir = fs::path(SZL_SERVER_TEST_DIR) / suite;
    fs::remove_all(dir);
    fs::create_directories(dir);
    sim = std::make_unique<PlcSim>(LoopbackAddressFor(suite, 1));
    // Alive for the whole suite, which takes some seconds: far less than this.
    peer_address = LoopbackAddressFor(suite, 2);
    peer = std::make_unique<S7Peer>(peer_address, kPeer255, (dir / "peer.log").string(), 600);
    stopped = LoopbackAddressFor(suite, 3);
    if (!sim->Running()) skip_reason = sim->SkipReason();
    if (!peer->Running()) skip_reason = peer->SkipReason();
    if (!skip_reason.empty()) return;
    sizes = PlcSimSizes(sim->Address());
    ProcessResult unpack =
        RunProcess({SZL_TAR, "-xzf", SZL_LINUX_PACKAGE}, {.working_dir = dir.string()});
    if (unpack.exit_code != 0) {
      setup_error = "tar: " + unpack.err;
      return;
    }
    package = dir / SZL_LINUX_PACKAGE_NAME;
    WriteWholeFile(package / "Press.Prf",
                   S7Profile(sim->Address(), {"SPS-Type...: S7 - 300", "Description: Press control",
                                              "* S0.17: Modules", "* S0.28: Components"}));
    WriteWholeFile(package / "Peer.Prf", S7Profile(peer_address));
    WriteWholeFile(package / "Stopped.Prf", S7Profile(stopped));
    // As an admin's editor may save it: Windows-1252 (Notepad's "ANSI"), a tab in a name.
    WriteWholeFile(package / "Texts.Prf", S7Profile(sim->Address(), {"Description: Gr\xFC\xDF"
                                                                     "e\tHalle 2",
                                                                     "* S0.17: Mod\tules"}));
    // Where the check runs, and as whom.
    WriteWholeFile(dir / "where.sh", "#!/bin/sh\necho \"$(pwd) $(id -un)\"\n");
    fs::permissions(dir / "where.sh", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    GiveToServerAccount(dir);
  }

  // A definition of the manual's for this suite's folder; empty when the manual lost it.
  std::string FromTheManual(const std::string& first_line) const {
    std::string block =
        ManualBlock(ReadWholeFile(fs::path(SZL_SOURCE_DIR) / "docs/manual.md"), first_line);
    for (size_t at; (at = block.find(kManualFolder)) != std::string::npos;)
      block.replace(at, kManualFolder.size(), package.string());
    return block;
  }

  TPlcs(const TPlcs&) = delete;
  TPlcs& operator=(const TPlcs&) = delete;
  ~TPlcs() {
    if (laid_install_root) LayInstallRootFile(false);
  }

  // The install-root file, naming the folder that links to the package (the second of the
  // folders tried below an install root), or none.
  void LayInstallRootFile(bool present) {
    const fs::path drive_c = fs::path(SZL_PACKAGE_DRIVE_ROOT) / "c";
    fs::remove_all(drive_c);
    laid_install_root = present;
    if (!present) return;
    WriteWholeFile(drive_c / "Prtg_Path.Txt", "C:\\monitor\r\n");
    fs::create_directories(drive_c / "monitor/Custom Sensors");
    fs::create_directory_symlink(package, drive_c / "monitor/Custom Sensors/ExeXml");
  }

  std::string skip_reason;
  std::string setup_error;
  bool laid_install_root = false;
  fs::path dir;
  fs::path package;
  std::unique_ptr<PlcSim> sim;
  std::unique_ptr<S7Peer> peer;
  std::string peer_address;
  std::string stopped;  // the stopped PLC's address
  std::map<int, int> sizes;
};

// `text` with each @NAME@ of `values` replaced.
std::string Filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    for (size_t at; (at = text.find("@" + name + "@")) != std::string::npos;)
      text.replace(at, name.size() + 2, value);
  return text;
}

// Each server: its configuration around the manual's definitions, and the services' names. The
// services of the suite's own run the manual's command for the other two PLCs, the sensor without
// `env --chdir` (the most natural command line) and a script that says where a check runs.
struct TIcinga2 {
  using TServer = Icinga2Server;
  static constexpr const char* kName = "Icinga2";
  static constexpr const char* kManualDefinition = "object CheckCommand \"szl-sensor\"";
  static constexpr const char* kManualService = "szl-group-0";
  static constexpr const char* kManualTracedService = "szl-group-0-traced";

  static std::unique_ptr<TServer> Start(const TPlcs& plcs) {
    const std::string manual = plcs.FromTheManual(kManualDefinition);
    const std::string traced =
        plcs.FromTheManual("object Service \"" + std::string(kManualTracedService) + "\"");
    if (manual.empty() || traced.empty()) return nullptr;
    const std::string own =
        Filled(R"(
object CheckCommand "host-alive" { command = [ "/bin/true" ] }
object Host "press-plc" {
  check_command = "host-alive"
  enable_active_checks = false
  vars.manuals_command = { "peer-255" = "Peer.Prf", "stopped" = "Stopped.Prf", "texts" = "Texts.Prf" }
  vars.elsewhere = { "elsewhere-sim" = "Press.Prf", "elsewhere-stopped" = "Stopped.Prf" }
}
// Checks come when forced: the first scheduled one is an hour away at most.
template Service "szl-default" default {
  check_interval = 1h
  retry_interval = 1h
  max_check_attempts = 1
}
object CheckCommand "szl-sensor-elsewhere" {
  command = [ "@PACKAGE@/szl-sensor", "$szl_profile$", "Group=0", "Output=Nagios" ]
}
object CheckCommand "where" { command = [ "@DIR@/where.sh" ] }
// The manual's command for the other PLCs, and the sensor without `env --chdir`.
apply Service for (name => profile in host.vars.manuals_command) {
  check_command = "szl-sensor"
  vars.szl_profile = profile
}
apply Service for (name => profile in host.vars.elsewhere) {
  check_command = "szl-sensor-elsewhere"
  vars.szl_profile = profile
}
object Service "where" {
  host_name = "press-plc"
  check_command = "where"
}
)",
               {{"PACKAGE", plcs.package.string()}, {"DIR", plcs.dir.string()}});
    return std::make_unique<TServer>(plcs.dir / "icinga2", LoopbackAddressFor(kName, 4),
                                     manual + traced + own,
                                     fs::path(SZL_SERVER_TEST_DIR) / "icinga2-certificate");
  }
};

struct TNagios4 {
  using TServer = Nagios4Server;
  static constexpr const char* kName = "Nagios4";
  static constexpr const char* kManualDefinition = "define command {";
  static constexpr const char* kManualService = "SZL group 0";

  static std::unique_ptr<TServer> Start(const TPlcs& plcs) {
    const std::string manual = plcs.FromTheManual(kManualDefinition);
    if (manual.empty()) return nullptr;
    std::string own = Filled(R"(
define host {
  use        generic-host
  host_name  press-plc
  address    @SIM@
}
define command {
  command_name  szl-sensor-elsewhere
  command_line  @PACKAGE@/szl-sensor $ARG1$ Group=0 Output=Nagios
}
define command {
  command_name  where
  command_line  @DIR@/where.sh
}
)",
                             {{"SIM", plcs.sim->Address()},
                              {"PACKAGE", plcs.package.string()},
                              {"DIR", plcs.dir.string()}});
    for (const auto& [name, command] : std::vector<std::pair<std::string, std::string>>{
             {"peer-255", "szl-sensor!Peer.Prf!0"},
             {"stopped", "szl-sensor!Stopped.Prf!0"},
             {"texts", "szl-sensor!Texts.Prf!0"},
             {"elsewhere-sim", "szl-sensor-elsewhere!Press.Prf"},
             {"elsewhere-stopped", "szl-sensor-elsewhere!Stopped.Prf"},
             {"where", "where"}})
      own +=
          "define service {\n  use generic-service\n  host_name press-plc\n"
          "  service_description " +
          name + "\n  check_command " + command + "\n}\n";
    return std::make_unique<TServer>(plcs.dir / "nagios4", manual + own);
  }
};

// One server and its PLCs for all the cases of a server, started by the first of them and
// stopped when the test program ends: the servers start in about a second, each check takes a
// fraction of one, or two for the stopped PLC.
template <class TTraits>
struct TBench {
  TBench() : plcs(TTraits::kName) {
    if (plcs.skip_reason.empty() && plcs.setup_error.empty()) server = TTraits::Start(plcs);
  }
  TPlcs plcs;
  std::unique_ptr<typename TTraits::TServer> server;  // stopped before the PLCs
};

template <class TTraits>
class MonitoringServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!bench_) bench_ = std::make_unique<TBench<TTraits>>();
  }
  void SetUp() override {
    if (!plcs().skip_reason.empty()) GTEST_SKIP() << kCannotRun << plcs().skip_reason;
    ASSERT_EQ(plcs().setup_error, "");
    ASSERT_NE(server(), nullptr) << "docs/manual.md lacks a definition that the server runs";
    if (!server()->SkipReason().empty()) GTEST_SKIP() << kCannotRun << server()->SkipReason();
    ASSERT_TRUE(server()->Running()) << server()->StartError();
  }

  static TPlcs& plcs() { return bench_->plcs; }
  static typename TTraits::TServer* server() { return bench_->server.get(); }

  // What the server recorded of a forced check of `service`, or the reason none was read.
  static std::string Record(const std::string& service) {
    ProcessResult r = server()->Check(kHost, service);
    EXPECT_EQ(r.exit_code, 0) << service << ": " << r.err;
    return r.out;
  }

  // The records of a whole run of each PLC.
  static std::string SimRecord() {
    return RunnerReport(0, "OK", "(SPS) Press control: SZL-Listing / Group=0",
                        PluginListing(PlcSimListing(plcs().sizes)));
  }
  static std::string StoppedRecord() {
    const std::string refused = "Unit Connection: SPS TCP : Connection refused";
    return RunnerReport(2, "CRITICAL", refused, {PluginError(refused)});
  }

  // Where the machine lacks what a server needs (tests/servers/CMakeLists.txt reads this).
  static constexpr const char* kCannotRun = "Cannot run here: ";
  static inline std::unique_ptr<TBench<TTraits>> bench_;
};

// The cases of Icinga 2 alone, with the same server.
template <class TTraits>
class MonitoringServerIcinga : public MonitoringServer<TTraits> {};

struct TServerName {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};
using TServers = ::testing::Types<TIcinga2, TNagios4>;
TYPED_TEST_SUITE(MonitoringServer, TServers, TServerName);
TYPED_TEST_SUITE(MonitoringServerIcinga, ::testing::Types<TIcinga2>, TServerName);

TYPED_TEST(MonitoringServer, RecordsEachPlcAsTheManualsCommandRunsIt) {
  EXPECT_EQ(this->Record(TypeParam::kManualService), this->SimRecord()) << "plc-sim";
  EXPECT_EQ(this->Record("peer-255"),
            RunnerReport(0, "OK", "(SPS) : SZL-Listing / Group=0", PluginListing(Peer255Listing())))
      << "the peer with 255 IDs";
  EXPECT_EQ(this->Record("stopped"), this->StoppedRecord()) << "the stopped PLC";
}

// Both servers take texts in UTF-8, and keep the data in tab-separated files: what they record of
// a profile in Windows-1252 with tabs is what the plugin runner reads of the same answer, in
// UTF-8 and without a tab.
TYPED_TEST(MonitoringServer, RecordsTheProfilesTextsInUtf8WithoutTabs) {
  const std::string record = this->Record("texts");
  std::vector<std::string> command = PluginRunnerCommand();
  command.insert(command.end(), {"/usr/bin/env", "--chdir=" + this->plcs().package.string(),
                                 "./szl-sensor", "Texts.Prf", "Group=0", "Output=Nagios"});
  ProcessResult read = RunProcess(command, {.working_dir = "/"});
  EXPECT_EQ(read.exit_code, 0) << "the runner found a fault:\n" << read.err;
  EXPECT_EQ(record, read.out);
  EXPECT_NE(record.find("\nstatus SZL OK - (SPS) Gr\xC3\xBC\xC3\x9F"
                        "e"),
            std::string::npos)
      << record;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), line.starts_with("perf ") ? 2 : 0)
        << line;
}

// The most natural command line, without `env --chdir`, starts the sensor in the server's
// working directory. Without an install-root file it cannot find its folder and says so as
// UNKNOWN; through one it finds the folder and reads the PLC as from the folder itself. Never is
// it OK without having read the PLC.
TYPED_TEST(MonitoringServer, CheckStartedOutsideTheBaseDirectoryIsNeverOkUnlessThePlcWasRead) {
  this->plcs().LayInstallRootFile(false);
  // The manual quotes this status line.
  const std::string not_found =
      RunnerReport(3, "UNKNOWN", "Error 1002: File \"C:\\Prtg_Path.Txt\" not found", {});
  for (const char* service : {"elsewhere-sim", "elsewhere-stopped"})
    EXPECT_EQ(this->Record(service), not_found) << service << " without the install-root file";
  this->plcs().LayInstallRootFile(true);
  EXPECT_EQ(this->Record("elsewhere-sim"), this->SimRecord()) << "through the install-root file";
  EXPECT_EQ(this->Record("elsewhere-stopped"), this->StoppedRecord())
      << "through the install-root file";
  this->plcs().LayInstallRootFile(false);
}

// What the manual says of the servers' checks: they run as the account `nagios` (the server's
// own where the tests do not run as root), Nagios' in /tmp; Icinga's in the directory that
// Icinga was started in, which is / for a system service, as it is here.
TYPED_TEST(MonitoringServer, RunsChecksAsTheManualSays) {
  const std::string folder = std::string(TypeParam::kName) == "Nagios4" ? "/tmp" : "/";
  EXPECT_EQ(this->Record("where"), "exit 0\nstatus " + folder + " " + ServerAccount() + "\n");
}

// The trace is switched on from the manual's traced service, by the command's `set_if`; the
// traced run's answer is the same, and its trace, in the sensor's folder, belongs to the account
// of the checks.
TYPED_TEST(MonitoringServerIcinga, SwitchesTheTraceOnFromTheService) {
  const fs::path trace = this->plcs().package / "Profiler.Trc";
  fs::remove(trace);
  EXPECT_EQ(this->Record(TypeParam::kManualTracedService), this->SimRecord());
  std::string params = trace::Params("Press.Prf Group=0 Output=Nagios Profiler.Prf");
  params.resize(params.size() - 2);  // its CR LF
  EXPECT_NE(WithoutTimeStamps(ReadWholeFile(trace)).find(params), std::string::npos)
      << ReadWholeFile(trace);
  struct stat st {};
  ASSERT_EQ(stat(trace.c_str(), &st), 0) << trace;
  const passwd* account = getpwnam(ServerAccount().c_str());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(st.st_uid, account->pw_uid) << "written by the account that runs the checks";
}

}  // namespace
}  // namespace szl::test
