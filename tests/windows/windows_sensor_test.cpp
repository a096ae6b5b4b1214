// The Windows build as it ships: the release zip is unpacked and its szl-sensor.exe runs under
// Wine against plc-sim running natively on loopback. What the monitoring server reads must be
// the native sensor's bytes exactly (CR LF line ends, never CR CR LF), and a sensor started
// outside its folder must find that folder through C:\Prtg_Path.Txt on the C: drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/address_forms.h"
#include "support/files.h"
#include "support/plc_sim.h"
#include "support/plugin_runner.h"
#include "support/process.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"
#include "support/windows_package.h"
#include "support/wine_prefix.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// True when every line ends with CR LF and no line end is CR CR LF.
bool HasOnlyCrLfLineEnds(const std::string& text) {
  return Count(text, "\n") == Count(text, "\r\n") && Count(text, "\r\r") == 0;
}

// Each test's own directory with the release zip unpacked in it.
class WindowsPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = WindowsBuildMissing(); !missing.empty())
      GTEST_SKIP() << missing;
    dir_ = fs::path(SZL_WINDOWS_TEST_DIR) / CurrentTestName();
    fs::remove_all(dir_);
    std::string error;
    package_ = UnpackWindowsPackage(dir_, error);
    ASSERT_FALSE(package_.empty()) << error;
  }

  // The sensor from the package, as a user installs it: the executable with snap7.dll beside it.
  fs::path Install(const fs::path& dir) const {
    fs::create_directories(dir);
    for (const char* file : {"szl-sensor.exe", "snap7.dll"})
      fs::copy_file(package_ / file, dir / file, fs::copy_options::overwrite_existing);
    return dir;
  }

  fs::path dir_;
  fs::path package_;
};

// The DLLs that a program imports, as objdump names them.
std::vector<std::string> ImportedDlls(const fs::path& program) {
  ProcessResult dump = RunProcess({SZL_MINGW_OBJDUMP, "-p", program.string()});
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  std::vector<std::string> dlls;
  static const std::regex dll_name(R"(DLL Name: (\S+))");
  for (std::sregex_iterator it(dump.out.begin(), dump.out.end(), dll_name), end; it != end; ++it)
    dlls.push_back((*it)[1]);
  return dlls;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(WindowsPackageTest, ProgramsNeedOnlySnap7AndWindowsOwnDlls) {
  // The runtime of every Windows version; a MinGW runtime DLL (libstdc++-6, libgcc_s_seh-1,
  // libwinpthread-1) would have to be shipped and is a linking mistake.
  const std::set<std::string> windows_dlls = {"kernel32.dll", "msvcrt.dll",  "shell32.dll",
                                              "ws2_32.dll",   "winmm.dll",   "advapi32.dll",
                                              "user32.dll",   "ucrtbase.dll"};
  auto is_windows_dll = [&](const std::string& dll) {
    return windows_dlls.count(Lower(dll)) > 0 || Lower(dll).rfind("api-ms-win-", 0) == 0;
  };

  std::vector<std::string> exe = ImportedDlls(package_ / "szl-sensor.exe");
  std::vector<std::string> exe_other;
  for (const auto& dll : exe)
    if (!is_windows_dll(dll)) exe_other.push_back(Lower(dll));
  EXPECT_EQ(exe_other, std::vector<std::string>{"snap7.dll"}) << "szl-sensor.exe imports these";

  std::vector<std::string> lib = ImportedDlls(package_ / "snap7.dll");
  EXPECT_FALSE(lib.empty());
  for (const auto& dll : lib) EXPECT_TRUE(is_windows_dll(dll)) << "snap7.dll imports " << dll;
}

TEST_F(WindowsPackageTest, ShipsTheSampleProfilesReadmeManualAndSnap7License) {
  size_t profiles = 0;
  for (const auto& entry : fs::directory_iterator(SZL_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".Prf") continue;
    ++profiles;
    EXPECT_EQ(ReadWholeFile(package_ / "examples" / entry.path().filename()),
              ReadWholeFile(entry.path()))
        << entry.path().filename();
  }
  EXPECT_GT(profiles, 0u) << "no sample profiles in " << SZL_EXAMPLES_DIR;

  const std::string readme = ReadWholeFile(package_ / "README.txt");
  EXPECT_NE(readme.find("Custom Sensors\\EXEXML"), std::string::npos);
  EXPECT_NE(readme.find("Profiler.Prf"), std::string::npos);
  EXPECT_TRUE(HasOnlyCrLfLineEnds(readme)) << "Windows texts have CR LF line ends";
  const std::string manual = ReadWholeFile(package_ / "manual.txt");
  EXPECT_EQ(manual,
            std::regex_replace(ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../docs/manual.md"),
                               std::regex("\n"), "\r\n"))
      << "the manual as written, with CR LF line ends";

  const std::string license = ReadWholeFile(package_ / "licenses" / "szl-sensor" / "LICENSE.txt");
  EXPECT_NE(license.find("MIT License"), std::string::npos);
  EXPECT_TRUE(HasOnlyCrLfLineEnds(license));

  const fs::path licenses = package_ / "licenses" / "snap7";
  EXPECT_NE(ReadWholeFile(licenses / "lgpl-3.0.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(licenses / "gpl.txt").find("GNU GENERAL PUBLIC LICENSE"),
            std::string::npos);
  const std::string sources = ReadWholeFile(licenses / "SNAP7-SOURCES.txt");
  EXPECT_NE(sources.find("node-snap7@1.0.9"), std::string::npos) << sources;
  EXPECT_NE(sources.find("Snap7 1.4.1"), std::string::npos) << sources;
}

// The package's sensor under Wine, in a Wine prefix of the test's own.
class WineSensorTest : public WindowsPackageTest {
 protected:
  void SetUp() override {
    WindowsPackageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (const std::string missing = WindowsSensorMissing(); !missing.empty())
      GTEST_SKIP() << missing;
    prefix_ = std::make_unique<WinePrefix>(dir_ / "prefix");
    ASSERT_EQ(prefix_->Error(), "");
  }

  // A directory that the sensor refuses as its base directory: it is not installed there.
  fs::path StartDir() const {
    fs::create_directories(dir_ / "start");
    return dir_ / "start";
  }

  std::unique_ptr<WinePrefix> prefix_;
};

// The run that both sensors make, with the same profile for the same simulated PLC.
struct TNativeRun {
  PlcSim sim{LoopbackAddressForCurrentTest()};
  SensorDir dir;
  std::string profile = S7Profile(sim.Address());
  ProcessResult Run(const std::vector<std::string>& args, const std::string& name = "T.Prf") {
    dir.WriteFile(name, profile);
    return dir.Run(args);
  }
};

TEST_F(WineSensorTest, XmlRunGivesTheNativeSensorsBytes) {
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  ProcessResult expected = native.Run({"T.Prf", "Group=0"});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  ASSERT_NE(expected.out.find("<Value>"), std::string::npos) << "the native run read no SZL";

  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", native.profile);
  ProcessResult got = prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Group=0"}, base);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);
  EXPECT_TRUE(HasOnlyCrLfLineEnds(got.out));
}

// The plugin flavour of the Windows build, read by the Icinga-style runner: every state with its
// exit code, the OK answer as the native sensor gives it, with LF line ends.
TEST_F(WineSensorTest, PluginRunnerReadsEveryState) {
  if (const std::string missing = PluginRunnerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  native.dir.WriteFile("T.Prf", native.profile);
  std::vector<std::string> command = PluginRunnerCommand();
  command.insert(command.end(), {native.dir.File("szl-sensor"), "T.Prf", "Output=Nagios"});
  ProcessResult expected = RunProcess(command, {.working_dir = native.dir.Path()});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  ASSERT_EQ(expected.out.rfind("exit 0\nstatus SZL OK - ", 0), 0u) << expected.out;

  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", native.profile);
  WriteWholeFile(base / "Refused.Prf", S7Profile(LoopbackAddressForCurrentTest(1)));
  WriteWholeFile(base / "NoSlot.Prf", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n");
  std::string runner;
  for (const std::string& word : PluginRunnerCommand()) runner += "'" + word + "' ";
  const auto read = [&](const std::string& args) {
    ProcessResult r =
        prefix_->RunShell("exec " + runner + "\"$WINE\" ./szl-sensor.exe " + args, base);
    EXPECT_EQ(r.exit_code, 0) << args << ": the runner found a fault:\n" << r.err;
    return r.out;
  };
  EXPECT_EQ(read("T.Prf Output=Nagios"), expected.out);
  const std::string refused = "Unit Connection: SPS TCP : Connection refused";
  EXPECT_EQ(read("Refused.Prf Output=Nagios"),
            RunnerReport(2, "CRITICAL", refused, {PluginError(refused)}));
  EXPECT_EQ(read("NoSlot.Prf Output=Nagios"),
            RunnerReport(3, "UNKNOWN", "Error 1007: Profile Parameters invalid...", {}));
  EXPECT_EQ(read("T.Prf Output=Nagios Group=12abc"),
            RunnerReport(3, "UNKNOWN", "\"12abc\" is not a valid integer value", {}));
  EXPECT_EQ(
      read("T.Prf Output=Nagios Timeout=901"),
      RunnerReport(3, "UNKNOWN", "\"Timeout=901\" is not a run time of 1 to 900 seconds", {}));

  ProcessResult bytes =
      prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Output=Nagios"}, base);
  EXPECT_EQ(bytes.exit_code, 0) << bytes.err;
  EXPECT_EQ(bytes.out, native.Run({"T.Prf", "Output=Nagios"}).out);
  EXPECT_EQ(bytes.out.find('\r'), std::string::npos) << "LF line ends";
}

// The Zabbix and Prometheus documents of the Windows build, byte for byte the native sensor's:
// a whole listing with a channel name in Windows-1252 that needs escaping, a connection refused,
// a profile without its slot and a fault, each with its exit code and standard error. Only the
// run's wall time may differ.
TEST_F(WineSensorTest, DocumentFlavoursGiveTheNativeSensorsBytes) {
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  native.profile = S7Profile(native.sim.Address(), {"* S0.17: Gr\xFC\xDF"
                                                    "e \"A\\B\""});
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", native.profile);
  const std::string refused = S7Profile(LoopbackAddressForCurrentTest(1));
  const std::string no_slot = "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n";
  WriteWholeFile(base / "Refused.Prf", refused);
  WriteWholeFile(base / "NoSlot.Prf", no_slot);
  native.dir.WriteFile("Refused.Prf", refused);
  native.dir.WriteFile("NoSlot.Prf", no_slot);
  static const std::regex seconds(R"((\nszl_run_seconds\{[^}]*\} )[0-9]+\.[0-9]{3}\n)");
  for (const std::string flavour : {"Output=Zabbix", "Output=Prometheus"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"T.Prf", flavour},
                                                 {"Refused.Prf", flavour},
                                                 {"NoSlot.Prf", flavour},
                                                 {"T.Prf", flavour, "Group=12abc"}}) {
      const std::string what = args[0] + " " + flavour + (args.size() > 2 ? " " + args[2] : "");
      native.dir.WriteFile("T.Prf", native.profile);
      const ProcessResult expected = native.dir.Run(args);
      ASSERT_EQ(expected.exit_code, 0) << what << ": " << expected.err;
      const ProcessResult got = prefix_->Run((base / "szl-sensor.exe").string(), args, base);
      EXPECT_EQ(got.exit_code, expected.exit_code) << what;
      EXPECT_EQ(std::regex_replace(got.out, seconds, "$1S\n"),
                std::regex_replace(expected.out, seconds, "$1S\n"))
          << what;
      EXPECT_EQ(got.err, expected.err) << what;
      EXPECT_EQ(got.out.find('\r'), std::string::npos) << what << ": LF line ends";
    }
  }
  EXPECT_NE(native.dir.Run({"T.Prf", "Output=Zabbix"})
                .out.find("Gr\xC3\xBC\xC3\x9F"
                          "e \\\"A"),
            std::string::npos)
      << "the name in UTF-8, its quote escaped";
}

// The plugin answers that need the most of the flavour, byte for byte as the native sensor gives
// them: 255 IDs whose long output is shortened to stay within 8192 bytes, a connection lost
// midway (the SZLs after it not read), channel names and a description saved in Windows-1252
// with a tab; once in the base directory, once started elsewhere and found through
// C:\Prtg_Path.Txt, which answers in the plugin format too.
TEST_F(WineSensorTest, PluginAnswersAreTheNativeSensorsBytes) {
  const std::string ip = LoopbackAddressForCurrentTest();
  S7Peer peer(ip, {"ids 0x0000-0x00FE", "size 0x0011 100", "on id=0x00F0 close"});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();
  // As many channel-name lines as a profile holds, as long as a line allows.
  std::vector<std::string> lines = {
      "Description: Presse S\xFC"
      "d\tHalle 4",
      "* S0.17: Gr\xFC\xDF"
      "e\tModule \x80",
      "* S0.18: Stra\xDF"
      "e 2"};
  for (int n = 20; n < 146; ++n)
    lines.push_back("* S0." + std::to_string(n) + ": " + std::string(90, 'n'));
  const std::string profile = S7Profile(ip, lines);
  SensorDir native;
  native.WriteFile("T.Prf", profile);
  const ProcessResult expected = native.Run({"T.Prf", "Output=Nagios"});
  ASSERT_EQ(expected.exit_code, 2) << expected.out;
  EXPECT_LE(expected.out.size(), 8192u);
  EXPECT_NE(expected.out.find("\n(and "), std::string::npos) << "the long output is shortened";
  EXPECT_NE(expected.out.find(" S0.254=U\n"), std::string::npos) << "the last SZL was not read";
  EXPECT_NE(expected.out.find("\nS0.17: Gr\xC3\xBC\xC3\x9F"
                              "e Module \xE2\x82\xAC = 100 Bytes\n"),
            std::string::npos)
      << expected.out;

  const fs::path drive_e = dir_ / "drive-e";
  const fs::path base = Install(drive_e / "Custom Sensors" / "ExeXml");
  WriteWholeFile(base / "T.Prf", profile);
  ProcessResult got =
      prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Output=Nagios"}, base);
  EXPECT_EQ(got.exit_code, 2) << got.err;
  EXPECT_EQ(got.out, expected.out);

  prefix_->MapDrive('e', drive_e);
  WriteWholeFile(prefix_->DriveC() / "Prtg_Path.Txt", "E:\\\r\n");
  got = prefix_->Run("E:\\Custom Sensors\\ExeXml\\szl-sensor.exe", {"T.Prf", "Output=Nagios"},
                     StartDir());
  EXPECT_EQ(got.exit_code, 2) << got.err;
  EXPECT_EQ(got.out, expected.out);
}

TEST_F(WineSensorTest, TracedRunWritesTheNativeTraceWithCrLfLines) {
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  ProcessResult expected = native.Run({"T.Prf", "Group=0", "Profiler.Prf"});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;

  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", native.profile);
  ProcessResult got =
      prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Group=0", "Profiler.Prf"}, base);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);

  const std::string trace = ReadWholeFile(base / "Profiler.Trc");
  ASSERT_GT(Count(trace, "\n"), 10u) << trace;
  EXPECT_TRUE(HasOnlyCrLfLineEnds(trace));
  EXPECT_EQ(WithoutTimes(trace), WithoutTimes(native.dir.ReadFile("Profiler.Trc")));
}

TEST_F(WineSensorTest, InstallRootFileLastLineCountsAndCandidatesAreTriedInOrder) {
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  ProcessResult expected = native.Run({"T.Prf", "Group=0"});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;

  // Under D:\Old the sensor sits in the first candidate but without the profile: taking the
  // first line would end in error 1006. Under E:\ only the second candidate exists.
  const fs::path drive_d = dir_ / "drive-d";
  const fs::path drive_e = dir_ / "drive-e";
  Install(drive_d / "Old" / "PRTG Network Monitor" / "Custom Sensors" / "ExeXml");
  const fs::path base = Install(drive_e / "Custom Sensors" / "ExeXml");
  WriteWholeFile(base / "T.Prf", native.profile);
  prefix_->MapDrive('d', drive_d);
  prefix_->MapDrive('e', drive_e);
  WriteWholeFile(prefix_->DriveC() / "Prtg_Path.Txt", "D:\\Old\r\nE:\\\r\n");

  ProcessResult got =
      prefix_->Run("E:\\Custom Sensors\\ExeXml\\szl-sensor.exe", {"T.Prf", "Group=0"}, StartDir());
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);
}

struct TInstallRootCase {
  const char* name;
  std::optional<std::string> install_root_file;  // C:\Prtg_Path.Txt; none: no such file
  const char* message;
};

void PrintTo(const TInstallRootCase& test_case, std::ostream* out) { *out << test_case.name; }

class WineInstallRootErrorTest : public WineSensorTest,
                                 public ::testing::WithParamInterface<TInstallRootCase> {};

// The sensor is started outside its folder. E:\ holds the profile in the second candidate but
// not the sensor itself, and in the first a directory of the sensor's name, which is no file: no
// candidate is the sensor's folder. C:\monitor\victim.txt is no folder either.
TEST_P(WineInstallRootErrorTest, EndsTheRunWithTheStartupError) {
  const fs::path drive_e = dir_ / "drive-e";
  WriteWholeFile(drive_e / "Custom Sensors" / "ExeXml" / "T.Prf", S7Profile("127.0.0.1"));
  fs::create_directories(drive_e / "PRTG Network Monitor" / "Custom Sensors" / "ExeXml" /
                         "szl-sensor.exe");
  prefix_->MapDrive('e', drive_e);
  const fs::path victim = prefix_->DriveC() / "monitor" / "victim.txt";
  WriteWholeFile(victim, "keep\n");
  if (GetParam().install_root_file)
    WriteWholeFile(prefix_->DriveC() / "Prtg_Path.Txt", *GetParam().install_root_file);
  const fs::path bin = Install(dir_ / "bin");

  ProcessResult got = prefix_->Run((bin / "szl-sensor.exe").string(),
                                   {"T.Prf", "Group=0", "Profiler.Prf"}, StartDir());
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, StartupErrorXml(GetParam().message));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(ReadWholeFile(victim), "keep\n");
  EXPECT_FALSE(fs::exists(victim.parent_path() / "Profiler.Trc"));

  // A monitoring-plugin server never reads XML: the same error is its UNKNOWN answer.
  got = prefix_->Run((bin / "szl-sensor.exe").string(), {"T.Prf", "Output=Nagios"}, StartDir());
  EXPECT_EQ(got.exit_code, 3) << got.err;
  EXPECT_EQ(got.out, "SZL UNKNOWN - " + std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineInstallRootErrorTest,
    ::testing::Values(TInstallRootCase{"NoFile", std::nullopt,
                                       "Error 1002: File \"C:\\Prtg_Path.Txt\" not found"},
                      // Were the first line taken, the run would end with error 1004 instead.
                      TInstallRootCase{"LastLineWithoutColon", "E:\\\r\n\\\\server\\prtg\r\n",
                                       "Error 1003: Invalid Path within Prtg_Path.Txt found"},
                      TInstallRootCase{"NoCandidateHoldsTheSensor", "E:\\\r\n",
                                       "Error 1004: Invalid Starting-Path -"},
                      // The system would take the line only up to its NUL: victim.txt, which a
                      // run that took it for the base directory would read as the profile and
                      // empty as the trace.
                      TInstallRootCase{"NulInTheLastLine",
                                       std::string("C:\\monitor\\victim.txt\0\r\n", 24),
                                       "Error 1004: Invalid Starting-Path -"},
                      TInstallRootCase{"LastLineLongerThanTheTail",
                                       "E:\\\r\n" + std::string(1 << 20, 'x'),
                                       "Error 1004: Invalid Starting-Path -"}),
    ParamName());

// The sensor finds its folder whatever names the folder and the profile have, also beyond
// MAX_PATH, and however the install-root file was saved, and reads its own profile and writes its
// trace there as the native sensor does. Started in its folder, it never reads the profile of the
// same name that the install-root file leads to, which lacks its slot (a run that went there
// would end in error 1007). The trace names the profile in the ANSI code page where that holds
// it, else in UTF-8. Wine starts no program in a directory beyond MAX_PATH: a folder that long is
// found through the install-root file.
struct TNamedRunCase {
  const char* name;
  // Started there: the folder below the test's directory. Else the folder below E: whose
  // Custom Sensors\ExeXml holds the sensor, with the install-root file that leads to it.
  std::string folder;
  std::optional<std::string> install_root_file;
  std::string profile;        // as a Linux file name
  std::string shown_profile;  // as the trace shows it
};

void PrintTo(const TNamedRunCase& test_case, std::ostream* out) { *out << test_case.name; }

class WineNamedRunTest : public WineSensorTest,
                         public ::testing::WithParamInterface<TNamedRunCase> {};

TEST_P(WineNamedRunTest, FindsItsFolderAndReadsItsOwnProfile) {
  const TNamedRunCase& c = GetParam();
  TNativeRun native;
  if (!native.sim.Running()) GTEST_SKIP() << native.sim.SkipReason();
  ProcessResult expected = native.Run({c.profile, "Group=0", "Profiler.Prf"}, c.profile);
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  ASSERT_NE(expected.out.find("<Value>"), std::string::npos) << "the native run read no SZL";

  const fs::path drive_e = dir_ / "drive-e";
  prefix_->MapDrive('e', drive_e);
  const fs::path decoy = drive_e / "Custom Sensors" / "ExeXml";
  fs::path base;
  fs::path start;
  if (c.install_root_file) {
    base = Install(drive_e / c.folder / "Custom Sensors" / "ExeXml");
    WriteWholeFile(prefix_->DriveC() / "Prtg_Path.Txt", *c.install_root_file);
    start = StartDir();
  } else {
    WriteWholeFile(Install(decoy) / c.profile, "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n");
    WriteWholeFile(prefix_->DriveC() / "Prtg_Path.Txt", "E:\\\r\n");
    base = start = Install(dir_ / c.folder);
  }
  WriteWholeFile(base / c.profile, native.profile);

  ProcessResult got = prefix_->Run((base / "szl-sensor.exe").string(),
                                   {c.profile, "Group=0", "Profiler.Prf"}, start);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);
  std::string native_trace = WithoutTimes(native.dir.ReadFile("Profiler.Trc"));
  const std::string params = trace::Params(c.profile + " Group=0 Profiler.Prf");
  ASSERT_NE(native_trace.find(params), std::string::npos) << native_trace;
  native_trace.replace(native_trace.find(params), params.size(),
                       trace::Params(c.shown_profile + " Group=0 Profiler.Prf"));
  EXPECT_EQ(WithoutTimes(ReadWholeFile(base / "Profiler.Trc")), native_trace);
  if (!c.install_root_file) {
    EXPECT_FALSE(fs::exists(decoy / "Profiler.Trc"));
  }
}

const std::string kCyrillicFolder = "\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD1\x81\xD1\x8B";  // Прессы
const std::string kCyrillicProfile = "\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD1\x81.Prf";  // Пресс
const std::string kUmlautFolder =
    "Pr\xC3\xBC"
    "f";  // Prüf

INSTANTIATE_TEST_SUITE_P(
    Cases, WineNamedRunTest,
    ::testing::Values(
        TNamedRunCase{"CyrillicAndGreekStartFolder", kCyrillicFolder + " \xCE\xA9-test",
                      std::nullopt, "T.Prf", "T.Prf"},
        TNamedRunCase{"CyrillicProfileName", "base", std::nullopt, kCyrillicProfile,
                      kCyrillicProfile},
        // Drücker.Prf in a Cyrillic folder: each text in its own encoding, joined in one path.
        TNamedRunCase{"CyrillicStartFolderAndAnsiProfileName", kCyrillicFolder, std::nullopt,
                      "Dr\xC3\xBC"
                      "cker.Prf",
                      "Dr\xFC"
                      "cker.Prf"},
        TNamedRunCase{"FolderBeyondMaxPath", std::string(150, 'L') + "/" + std::string(150, 'M'),
                      "E:\\" + std::string(150, 'L') + "\\" + std::string(150, 'M') + "\r\n",
                      "T.Prf", "T.Prf"},
        TNamedRunCase{"InstallRootFileCutToItsTail", "", std::string(1 << 20, 'x') + "\r\nE:\\\r\n",
                      "T.Prf", "T.Prf"},
        // Windows Notepad's "UTF-8 with BOM".
        TNamedRunCase{"InstallRootFileInUtf8WithByteOrderMark", kUmlautFolder,
                      "\xEF\xBB\xBF"
                      "E:\\Pr\xC3\xBC"
                      "f\r\n",
                      "T.Prf", "T.Prf"},
        // A line saved in the ANSI code page, joined with a profile name in UTF-8.
        TNamedRunCase{"AnsiInstallRootFileAndCyrillicProfileName", kUmlautFolder,
                      "E:\\Pr\xFC"
                      "f\r\n",
                      kCyrillicProfile, kCyrillicProfile}),
    ParamName());

// Error 1006 names the path as its texts came: the Cyrillic start directory in UTF-8 and the
// profile name, which the ANSI code page holds, in it, as before; XML gives the characters.
TEST_F(WineSensorTest, MissingProfileIsNamedInTheEncodingOfEachText) {
  const fs::path base = Install(dir_ / kCyrillicFolder);
  std::string windows_dir = "Z:" + dir_.string();
  std::replace(windows_dir.begin(), windows_dir.end(), '/', '\\');
  const std::string exe = (base / "szl-sensor.exe").string();

  EXPECT_EQ(prefix_->Run(exe, {"N\xC3\xB6pe.Prf", "Output=ConText"}, base).out,
            StartupErrorLine("Error 1006: Profile " + windows_dir + "\\" + kCyrillicFolder +
                             "\\N\xF6pe.Prf missing..."));
  EXPECT_EQ(
      prefix_->Run(exe, {"N\xC3\xB6pe.Prf"}, base).out,
      StartupErrorXml("Error 1006: Profile " + windows_dir +
                      "\\&#x41F;&#x440;&#x435;&#x441;&#x441;&#x44B;\\N&#xF6;pe.Prf missing..."));
}

TEST_F(WineSensorTest, TraceFileThatCannotBeCreatedEndsTheRunWithItsLine) {
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", S7Profile("127.0.0.1"));
  fs::create_directories(base / "Profiler.Trc");
  ProcessResult got =
      prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Profiler.Prf"}, base);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, TraceFileFailedOutput());
}

// A file without write permission bits is a read-only file to Wine: refused, also as root.
TEST_F(WineSensorTest, ReadOnlyTraceFileIsRefused) {
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", S7Profile("localhost"));
  WriteWholeFile(base / "Profiler.Trc", "old lines\r\n");
  fs::permissions(base / "Profiler.Trc",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ProcessResult got =
      prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Profiler.Prf"}, base);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, TraceFileFailedOutput());
  EXPECT_EQ(ReadWholeFile(base / "Profiler.Trc"), "old lines\r\n");
}

TEST_F(WineSensorTest, BadGroupOrRunTimeEndsWithExitCodeOneAndNothingOnStandardOutput) {
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", S7Profile("127.0.0.1"));
  // Each option with what its fault's line names.
  for (const auto& [option, named] :
       {std::pair<std::string, std::string>{"Group=12abc", "12abc"}, {"Timeout=0", "Timeout=0"}}) {
    ProcessResult got =
        prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", option, "Profiler.Prf"}, base);
    EXPECT_EQ(got.exit_code, 1) << option;
    EXPECT_EQ(got.out, "") << option;
    EXPECT_EQ(Count(got.err, "\n"), 1u) << got.err;
    EXPECT_NE(got.err.find(named), std::string::npos) << got.err;
    EXPECT_FALSE(fs::exists(base / "Profiler.Trc")) << "the trace file was touched";
  }
}

// Only four decimal numbers are an address under Windows' inet_addr as well: every other form
// is answered at once as a host name is. No server listens at the address, so a form that
// reached the library as an address would end in "Connection refused" after the retry's pause.
// The sensor's pause before its one retry of a connection.
constexpr std::chrono::steady_clock::duration kRetryPause = std::chrono::seconds(2);

TEST_F(WineSensorTest, OtherFormsOfAnAddressAreInvalidAddressesWithoutThePause) {
  const std::string address = LoopbackAddressForCurrentTest();
  std::vector<std::string> forms = OtherFormsOfAddress(address);
  forms.insert(forms.end(), {"localhost", " " + address});
  const fs::path base = Install(dir_ / "base");
  const std::string exe = (base / "szl-sensor.exe").string();
  for (const std::string& form : forms) {
    WriteWholeFile(base / "S7.Prf", S7Profile(form));
    WriteWholeFile(base / "Logo.Prf", S7Profile(form, {"SPS-Type...: LOGO!", "SPS-Local..: 01.00",
                                                       "SPS-Remote.: 02.00"}));
    for (const std::string profile : {"S7.Prf", "Logo.Prf"}) {
      fs::remove(base / "Profiler.Trc");
      ProcessResult got;
      const auto took = WallTimeOf(
          [&] {
            return prefix_->Run(exe, {profile, "Output=ConText", "Profiler.Prf"}, base);
          },
          &got);
      EXPECT_EQ(got.out, "# Error: Unit Connection: SPS TCP : Invalid address\r\n\r\n")
          << profile << " '" << form << "'";
      // Wine's start-up takes its share of each run's time, and on a loaded machine more of it,
      // and more unevenly, than the pause: the run's own time, from the making of its trace file
      // to its last line, is held short of the pause. Where the file system does not record the
      // making, the run's wall time is, beyond a run that ends at once measured beside it.
      if (const auto own = TimeFromMakingToLastChange(base / "Profiler.Trc")) {
        EXPECT_LT(*own, kRetryPause) << profile << " '" << form << "'";
      } else {
        const auto at_once = WallTimeOf([&] { return prefix_->Run(exe, {"--version"}, base); });
        EXPECT_LT(took, at_once + kRetryPause) << profile << " '" << form << "'";
      }
    }
  }
}

// Windows answers a reset to its connection request by sending the SYN again, several times,
// before it gives up, so that a refused connection could not fail within the connect's 750 ms:
// the connect asks for no SYN retransmissions on its socket first (SIO_TCP_INITIAL_RTO), as
// docs/reliability.md says. Wine does not take the control and connects as Linux does, so what
// shows here is the request, on the socket of each attempt, in Wine's trace of its socket calls.
TEST_F(WineSensorTest, EachConnectAsksForNoSynRetransmissionsFirst) {
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", S7Profile(LoopbackAddressForCurrentTest()));  // nothing listens
  ProcessResult got = prefix_->RunShell(
      R"(WINEDEBUG=trace+winsock exec "$WINE" ./szl-sensor.exe T.Prf Output=ConText)", base);
  EXPECT_EQ(got.out, "# Error: Unit Connection: SPS TCP : Connection refused\r\n\r\n");
  // The lines "...:trace:winsock:WSAIoctl socket 0x78, _WSAIOW(IOC_VENDOR, 17), ... in_size 0x4"
  // (the control's number, and its 4-byte TCP_INITIAL_RTO_PARAMETERS) and
  // "...:trace:winsock:connect socket 0x78, addr ...".
  static const std::regex control(
      R"(:WSAIoctl socket (\w+), (_WSAIOW\(IOC_VENDOR, 17\)|SIO_TCP_INITIAL_RTO), .*in_size 0x4,)");
  static const std::regex connect(R"(:connect socket (\w+),)");
  std::istringstream lines(got.err);
  std::string asked;  // the socket the control was last asked for
  int connects = 0;
  int asked_first = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, control)) {
      asked = m[1];
    } else if (std::regex_search(line, m, connect)) {
      ++connects;
      asked_first += m[1] == asked;
      asked.clear();
    }
  }
  EXPECT_EQ(connects, 2) << "the attempt and its retry";
  EXPECT_EQ(asked_first, connects);
}

// Under Wine a Unix symbolic link to a file is no reparse point: Wine follows it as Windows
// would not, so only the kinds below can be tried here. A second name of the file (hard link),
// a FIFO and a link to a device are never written, and never waited for.
TEST_F(WineSensorTest, TraceFileOfAnotherNameOrNoFileOnDiskIsNeverWritten) {
  struct TCase {
    std::string what;
    std::function<void(const fs::path&)> make;
  };
  for (const auto& c : std::vector<TCase>{
           {"a second name of a file",
            [](const fs::path& trace) {
              fs::create_hard_link(trace.parent_path() / "V.txt", trace);
            }},
           {"a FIFO", [](const fs::path& trace) { ASSERT_EQ(::mkfifo(trace.c_str(), 0644), 0); }},
           {"a link to a device",
            [](const fs::path& trace) { fs::create_symlink("/dev/null", trace); }},
       }) {
    const fs::path base = Install(dir_ / "base");
    fs::remove(base / "Profiler.Trc");
    WriteWholeFile(base / "T.Prf", S7Profile("127.0.0.1"));
    WriteWholeFile(base / "V.txt", "keep\n");
    c.make(base / "Profiler.Trc");
    ProcessResult got =
        prefix_->Run((base / "szl-sensor.exe").string(), {"T.Prf", "Profiler.Prf"}, base);
    EXPECT_FALSE(got.timed_out) << c.what;
    EXPECT_EQ(got.exit_code, 0) << c.what << ": " << got.err;
    EXPECT_EQ(got.out, TraceFileFailedOutput()) << c.what;
    EXPECT_EQ(ReadWholeFile(base / "V.txt"), "keep\n") << c.what;
  }
}

// Only a file on disk is a profile: a FIFO, a device (also by its Windows name, which stands in
// every directory) or a directory is error 1006 at once, while a link to a profile is read.
TEST_F(WineSensorTest, ProfileThatIsNoFileOnDiskIsError1006) {
  const fs::path base = Install(dir_ / "base");
  ASSERT_EQ(::mkfifo((base / "Fifo.Prf").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", base / "Zero.Prf");
  fs::create_directories(base / "Dir.Prf");
  WriteWholeFile(base / "Real.Prf", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n");
  fs::create_symlink(base / "Real.Prf", base / "Link.Prf");
  const std::string shown = prefix_->Run((base / "szl-sensor.exe").string(), {"Missing"}, base).out;
  const std::string missing = "Missing missing...";
  ASSERT_NE(shown.find(missing), std::string::npos) << shown;
  const std::string windows_base =
      shown.substr(shown.find("Profile ") + 8, shown.find(missing) - shown.find("Profile ") - 8);
  for (const std::string name : {"Fifo.Prf", "Zero.Prf", "Dir.Prf", "NUL", "CON"}) {
    ProcessResult got = prefix_->Run((base / "szl-sensor.exe").string(), {name}, base);
    EXPECT_FALSE(got.timed_out) << name;
    EXPECT_EQ(got.exit_code, 0) << name << ": " << got.err;
    EXPECT_EQ(got.out,
              StartupErrorXml("Error 1006: Profile " + windows_base + name + " missing..."));
  }
  EXPECT_EQ(prefix_->Run((base / "szl-sensor.exe").string(), {"Link.Prf"}, base).out,
            StartupErrorXml("Error 1007: Profile Parameters invalid..."));
}

TEST_F(WineSensorTest, ClosedStandardOutputFailsTheTracedRun) {
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "T.Prf", S7Profile("127.0.0.1"));
  ProcessResult got =
      prefix_->RunShell(R"(exec "$WINE" ./szl-sensor.exe T.Prf Profiler.Prf >&-)", base);
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_NE(got.err.find("szl-sensor: cannot write standard output: "), std::string::npos)
      << got.err;
  const std::string trace = ReadWholeFile(base / "Profiler.Trc");
  EXPECT_NE(WithoutTimeStamps(trace).find(trace::Starting()), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Prtg"), std::string::npos) << "the monitor output went into the trace";
}

// Two traced runs at once, each against a peer that answers every SZL read 20 ms late: both
// write the file at the same time, and every line stays whole.
TEST_F(WineSensorTest, TwoTracedRunsAtOnceLeaveOnlyWholeLines) {
  S7Peer a_peer(LoopbackAddressForCurrentTest(1), {"ids 0x0011-0x0030; on szl delay=20"});
  S7Peer b_peer(LoopbackAddressForCurrentTest(2), {"ids 0x0111-0x0120; on szl delay=20"});
  if (!a_peer.Running()) GTEST_SKIP() << a_peer.SkipReason();
  if (!b_peer.Running()) GTEST_SKIP() << b_peer.SkipReason();
  const fs::path base = Install(dir_ / "base");
  WriteWholeFile(base / "A.Prf", S7Profile(LoopbackAddressForCurrentTest(1)));
  WriteWholeFile(base / "B.Prf", S7Profile(LoopbackAddressForCurrentTest(2)));
  ProcessResult got = prefix_->RunShell(
      R"("$WINE" ./szl-sensor.exe A.Prf Group=0 Profiler.Prf >A.out &
         (sleep 0.3; exec "$WINE" ./szl-sensor.exe B.Prf Group=1 Profiler.Prf >B.out) & wait)",
      base);
  ASSERT_EQ(got.exit_code, 0) << got.err;
  EXPECT_NE(ReadWholeFile(base / "A.out").find("SZL-Listing / Group=0"), std::string::npos);
  EXPECT_NE(ReadWholeFile(base / "B.out").find("SZL-Listing / Group=1"), std::string::npos)
      << "the second run could not open the trace file the first one holds";

  const std::string trace = ReadWholeFile(base / "Profiler.Trc");
  EXPECT_EQ(trace.find('\0'), std::string::npos);
  EXPECT_TRUE(HasOnlyCrLfLineEnds(trace));
  static const std::regex stamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
  static const std::regex whole("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] (KLV|SPS|PDU|DMP) [^\r\n]*\r");
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, whole)) << "split: " << line;
    EXPECT_EQ(std::distance(std::sregex_iterator(line.begin(), line.end(), stamp),
                            std::sregex_iterator()),
              1)
        << "merged: " << line;
  }
  EXPECT_EQ(Count(WithoutTimeStamps(trace), trace::Ending()), 2u)
      << "both runs wrote after the later one had emptied the file";
}

}  // namespace
}  // namespace szl::test
