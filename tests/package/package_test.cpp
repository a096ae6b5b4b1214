// The sensor as a Linux user installs it. Its run-paths name no current directory, whatever the
// directory it is started from; `cmake --install` gives bin/ and lib/ that run from anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/plc_sim.h"
#include "support/plugin_runner.h"
#include "support/process.h"
#include "support/sensor_dir.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

// The sensor's own folder, then lib/ beside it; with an installed Snap7 its folder follows.
const std::vector<std::string> kSensorRunPath = {"$ORIGIN", "$ORIGIN/../lib"};

std::vector<std::string> FirstTwo(std::vector<std::string> entries) {
  if (entries.size() > 2) entries.resize(2);
  return entries;
}

// A fresh directory of the running test's own.
fs::path FreshTestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  fs::path dir = fs::path(SZL_PACKAGE_TEST_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The entries of an ELF file's run-path (RUNPATH or RPATH) as readelf shows them, empty ones
// included; none when it has no run-path.
std::vector<std::string> RunPathEntries(const fs::path& file) {
  ProcessResult r = RunProcess({SZL_READELF, "-d", file.string()});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
  static const std::regex run_path(R"(\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\])");
  std::vector<std::string> entries;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), run_path), end; it != end; ++it) {
    const std::string list = (*it)[1];
    for (size_t from = 0;;) {
      size_t colon = list.find(':', from);
      entries.push_back(list.substr(from, colon - from));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  return entries;
}

// The loader takes an empty entry, or one that is neither absolute nor below $ORIGIN, relative
// to the current directory.
bool NamesTheCurrentDirectory(const std::string& entry) {
  return entry.empty() ||
         (entry[0] != '/' && entry.rfind("$ORIGIN", 0) != 0 && entry.rfind("${ORIGIN}", 0) != 0);
}

// The shared libraries that an ELF file names (readelf -d, NEEDED).
std::vector<std::string> NeededLibraries(const fs::path& file) {
  ProcessResult r = RunProcess({SZL_READELF, "-d", file.string()});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
  static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> names;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), needed), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

// An ELF file's dynamic symbols as objdump -T lists them: the symbols that it takes from other
// files (with the version they need) and those that it gives to them.
struct TDynamicSymbols {
  std::set<std::string> Versions;  // needed, such as GLIBC_2.34
  std::set<std::string> Defined;   // the names it exports
};

TDynamicSymbols DynamicSymbols(const fs::path& file) {
  ProcessResult r = RunProcess({SZL_OBJDUMP, "-T", file.string()});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
  // "0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.34) __libc_start_main" and
  // "0000000000012340 g    DF .text  0000000000000012  Base        Cli_Create"
  static const std::regex line(R"(^[0-9a-f]+ .{7} (\S+)\s+[0-9a-f]+\s+\(?([^\s)]*)\)?\s+(\S+)$)");
  TDynamicSymbols symbols;
  std::istringstream lines(r.out);
  std::smatch m;
  for (std::string text; std::getline(lines, text);) {
    if (!std::regex_match(text, m, line)) continue;
    if (m[1] == "*UND*") {
      if (!m[2].str().empty()) symbols.Versions.insert(m[2]);
    } else {
      symbols.Defined.insert(m[3]);
    }
  }
  EXPECT_FALSE(symbols.Versions.empty()) << file << ": no versions read from\n" << r.out;
  return symbols;
}

// The file needs no C++ runtime of the system: it names neither libstdc++ nor libgcc_s, and
// none of its symbols needs a version of theirs.
void ExpectOwnCxxRuntime(const fs::path& file) {
  const std::vector<std::string> needed = NeededLibraries(file);
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << file;
  for (const auto& name : needed) {
    EXPECT_EQ(name.rfind("libstdc++", 0), std::string::npos) << file << " needs " << name;
    EXPECT_EQ(name.rfind("libgcc_s", 0), std::string::npos) << file << " needs " << name;
  }
  for (const auto& version : DynamicSymbols(file).Versions) {
    EXPECT_EQ(version.rfind("GLIBCXX_", 0), std::string::npos) << file << " needs " << version;
    EXPECT_EQ(version.rfind("CXXABI_", 0), std::string::npos) << file << " needs " << version;
  }
}

// What the Windows DLL exports, as Snap7's snap7.def lists it.
std::set<std::string> Snap7CApi() {
  std::ifstream def(SZL_SNAP7_DEF);
  std::set<std::string> names;
  static const std::regex name(R"(^\s+([A-Za-z_]\w*)\s*$)");
  std::smatch m;
  for (std::string line; std::getline(def, line);)
    if (std::regex_match(line, m, name)) names.insert(m[1]);
  EXPECT_GT(names.size(), 100u) << SZL_SNAP7_DEF;
  return names;
}

// libsnap7.so gives a program Snap7's C API and nothing else: none of its own C++ classes and
// nothing of the C++ runtime linked into it, which would otherwise meet a program's own.
void ExpectSnap7CApiAlone(const fs::path& library) {
  EXPECT_EQ(DynamicSymbols(library).Defined, Snap7CApi()) << library;
}

// A whole group-0 run against plc-sim in the XML flavour: every channel and the summary.
void ExpectWholeRun(const ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(XmlOpening(), 0), 0u) << r.out;
  // The profile's name for SZL 0x0011, whatever number of bytes plc-sim delivers for it.
  const std::string channel = ChannelXml("S0.17: Modules", 0);
  EXPECT_NE(r.out.find(channel.substr(0, channel.find("<Value>"))), std::string::npos) << r.out;
  const std::string ending =
      SummaryXml("(SPS) Press control: SZL-Listing / Group=0") + XmlClosing();
  EXPECT_TRUE(r.out.size() >= ending.size() &&
              r.out.compare(r.out.size() - ending.size(), ending.size(), ending) == 0)
      << r.out;
}

TEST(RunPath, NoBuiltExecutableNamesTheCurrentDirectory) {
  for (const std::string program :
       {"src/szl-sensor", "bench/szl-floor", "tools/plc-sim/plc-sim", "tests/integration_tests",
        "tests/library_wait/library_wait_tests"}) {
    const std::vector<std::string> entries = RunPathEntries(BuiltProgram(program));
    EXPECT_FALSE(entries.empty()) << program << " finds libsnap7.so through its run-path";
    for (const auto& entry : entries)
      EXPECT_FALSE(NamesTheCurrentDirectory(entry)) << program << ": \"" << entry << "\"";
  }
  EXPECT_EQ(FirstTwo(RunPathEntries(BuiltProgram("src/szl-sensor"))), kSensorRunPath);
}

// A program that only links libsnap7.so keeps the system's shared C++ runtime, as one that a
// user writes against the library does: the benchmark's floor stands for such a program, and the
// tests and plc-sim run as one beside the library's own runtime.
TEST(CxxRuntime, ProgramsThatLinkSnap7KeepTheSharedOne) {
  for (const std::string program :
       {"bench/szl-floor", "tools/plc-sim/plc-sim", "tests/integration_tests"}) {
    const auto needed = NeededLibraries(BuiltProgram(program));
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libstdc++.so.6"), needed.end()) << program;
  }
}

// A profile for the simulated PLC, with the channel names and description of the sample.
std::string PressProfile(const std::string& address) {
  return S7Profile(address,
                   {"SPS-Type...: S7 - 300", "Description: Press control", "* S0.17: Modules"});
}

class InstalledSensor : public PlcSimTest {};

TEST_F(InstalledSensor, BinAndLibRunFromAnyDirectory) {
  const fs::path dir = FreshTestDir();
  const fs::path prefix = dir / "prefix";
  ProcessResult install =
      RunProcess({SZL_CMAKE, "--install", SZL_BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  std::vector<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (!entry.is_directory()) installed.push_back(fs::relative(entry.path(), prefix).string());
  std::sort(installed.begin(), installed.end());
  std::vector<std::string> expected = {"bin/szl-sensor"};
  if (SZL_SNAP7_BUILT) expected.push_back("lib/libsnap7.so");  // not an installed Snap7
  ASSERT_EQ(installed, expected);
  const fs::path sensor = prefix / "bin/szl-sensor";
  EXPECT_EQ(FirstTwo(RunPathEntries(sensor)), kSensorRunPath);
  if (SZL_STATIC_CXX_RUNTIME) {  // not in the sanitizer and fuzz builds
    ExpectOwnCxxRuntime(sensor);
    if (SZL_SNAP7_BUILT) {
      ExpectOwnCxxRuntime(prefix / "lib/libsnap7.so");
      ExpectSnap7CApiAlone(prefix / "lib/libsnap7.so");
    }
  }

  WriteBytes(prefix / "bin/Press.Prf", PressProfile(Address()));
  ExpectWholeRun(RunProcess({sensor.string(), "Press.Prf", "Group=0"},
                            {.working_dir = (prefix / "bin").string()}));

  // Started elsewhere, the loader still finds lib/libsnap7.so (exit code 127 if not); what the
  // run reports then depends on this machine's install-root file.
  ProcessResult elsewhere =
      RunProcess({sensor.string(), "Press.Prf"}, {.working_dir = dir.string()});
  EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.err, "");
  EXPECT_NE(elsewhere.out.find("<Prtg>"), std::string::npos) << elsewhere.out;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The sample profiles as the README shows them: the first code block after the line that
// begins with the file's name, `examples/<name>`.
TEST(Examples, AreTheProfilesTheReadmeShows) {
  const std::string readme = ReadBytes(fs::path(SZL_EXAMPLES_DIR) / "../README.md");
  size_t profiles = 0;
  for (const auto& entry : fs::directory_iterator(SZL_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".Prf") continue;
    ++profiles;
    const std::string name = entry.path().filename().string();
    size_t at = readme.find("\n`examples/" + name + "`");
    ASSERT_NE(at, std::string::npos) << "the README shows no " << name;
    size_t from = readme.find("```\n", at);
    ASSERT_NE(from, std::string::npos) << name;
    from += 4;
    const std::string shown = readme.substr(from, readme.find("```", from) - from);
    EXPECT_EQ(shown, std::regex_replace(ReadBytes(entry.path()), std::regex("\r\n"), "\n")) << name;
  }
  EXPECT_EQ(profiles, 2u);
}

// Each test's own folder with the release tarball unpacked in it.
class LinuxPackage : public PlcSimTest {
 protected:
  void SetUp() override {
    if (*SZL_PACKAGE_MISSING) GTEST_SKIP() << SZL_PACKAGE_MISSING;
    dir_ = FreshTestDir();
    ProcessResult unpack =
        RunProcess({SZL_TAR, "-xzf", SZL_LINUX_PACKAGE}, {.working_dir = dir_.string()});
    ASSERT_EQ(unpack.exit_code, 0) << SZL_LINUX_PACKAGE << ": " << unpack.err;
    package_ = dir_ / SZL_LINUX_PACKAGE_NAME;
    PlcSimTest::SetUp();
  }

  fs::path dir_;
  fs::path package_;
};

TEST_F(LinuxPackage, HoldsTheSensorBesideSnap7TheSamplesAndSnap7sLicense) {
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(package_))
    top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"Logo.Prf", "Press.Prf", "README.txt", "libsnap7.so",
                                           "licenses", "szl-sensor"}));
  EXPECT_EQ(RunPathEntries(package_ / "szl-sensor"), kSensorRunPath);
  EXPECT_NE(fs::status(package_ / "szl-sensor").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  for (const char* profile : {"Logo.Prf", "Press.Prf"})
    EXPECT_EQ(ReadBytes(package_ / profile), ReadBytes(fs::path(SZL_EXAMPLES_DIR) / profile))
        << profile;

  const std::string readme = ReadBytes(package_ / "README.txt");
  EXPECT_NE(readme.find("/etc/szl-sensor/drives/c/Prtg_Path.Txt"), std::string::npos);
  EXPECT_EQ(readme.find('\r'), std::string::npos) << "Linux texts have LF line ends";

  EXPECT_EQ(ReadBytes(package_ / "licenses/szl-sensor/LICENSE.txt"),
            ReadBytes(fs::path(SZL_EXAMPLES_DIR) / "../LICENSE"));

  const fs::path licenses = package_ / "licenses/snap7";
  EXPECT_NE(ReadBytes(licenses / "lgpl-3.0.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"),
            std::string::npos);
  EXPECT_NE(ReadBytes(licenses / "gpl.txt").find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
  const std::string sources = ReadBytes(licenses / "SNAP7-SOURCES.txt");
  EXPECT_NE(sources.find("libsnap7.so is Snap7 1.4.1"), std::string::npos) << sources;
  EXPECT_NE(sources.find("node-snap7@1.0.9"), std::string::npos) << sources;
  std::string patches;
  if (fs::exists(licenses / "snap7-patches")) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(licenses / "snap7-patches")) {
      names.push_back(entry.path().filename().string());
      EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(fs::path(SZL_PATCHES_DIR) / names.back()));
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) patches += name + " ";
  }
  EXPECT_EQ(patches, SZL_APPLIED_PATCHES) << "every patch applied, and only those";
}

TEST_F(LinuxPackage, NeedsNoCxxRuntimeOfTheSystem) {
  ExpectOwnCxxRuntime(package_ / "szl-sensor");
  ExpectOwnCxxRuntime(package_ / "libsnap7.so");
  ExpectSnap7CApiAlone(package_ / "libsnap7.so");
}

TEST_F(LinuxPackage, RunsFromItsOwnFolder) {
  WriteBytes(package_ / "Press.Prf", PressProfile(Address()));
  ExpectWholeRun(
      RunProcess({"./szl-sensor", "Press.Prf", "Group=0"}, {.working_dir = package_.string()}));
}

// The tarball's sensor finds its folder through the install-root file from any directory, by
// the file's last line and the candidates below it; here the second, through a symbolic link.
TEST_F(LinuxPackage, RunsThroughTheInstallRootFileFromAnyDirectory) {
  const fs::path drive_c = fs::path(SZL_PACKAGE_DRIVE_ROOT) / "c";
  fs::remove_all(drive_c);
  WriteBytes(drive_c / "Prtg_Path.Txt", "D:\\Old\r\nC:\\monitor\r\n");
  fs::create_directories(drive_c / "monitor/Custom Sensors");
  fs::create_directory_symlink(package_, drive_c / "monitor/Custom Sensors/ExeXml");
  WriteBytes(package_ / "Press.Prf", PressProfile(Address()));
  fs::create_directories(dir_ / "elsewhere");

  ProcessResult r = RunProcess({(package_ / "szl-sensor").string(), "Press.Prf", "Group=0",
                                "Output=ConText", "Profiler.Prf"},
                               {.working_dir = (dir_ / "elsewhere").string()});
  ExpectWholeRun(r);  // in XML: a base directory from the install-root file allows no other
  EXPECT_NE(ReadBytes(package_ / "Profiler.Trc").find("KLV Params: Press.Prf Group=0"),
            std::string::npos)
      << "the trace goes to the base directory found";
  fs::remove_all(drive_c);
}

// The README's Icinga 2 CheckCommand and Nagios command for the tarball's folder, run as those
// servers run them, from the root directory: the one as its argument vector, the other through
// the shell. The Icinga-style runner reads both answers alike.
TEST_F(LinuxPackage, RunsAsTheReadmesCheckCommands) {
  if (const std::string missing = PluginRunnerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  WriteBytes(package_ / "Press.Prf", PressProfile(Address()));
  const auto read = [](const std::vector<std::string>& check) {
    std::vector<std::string> command = PluginRunnerCommand();
    command.insert(command.end(), check.begin(), check.end());
    ProcessResult r = RunProcess(command, {.working_dir = "/"});
    EXPECT_EQ(r.exit_code, 0) << "the runner found a fault:\n" << r.err;
    return r.out;
  };
  const std::string dir = package_.string();
  const std::string icinga = read(
      {"/usr/bin/env", "--chdir=" + dir, "./szl-sensor", "Press.Prf", "Group=0", "Output=Nagios"});
  EXPECT_EQ(icinga.rfind("exit 0\nstatus SZL OK - (SPS) Press control: SZL-Listing / Group=0\n"
                         "detail S0.0: System-Directory = ",
                         0),
            0u)
      << icinga;
  EXPECT_NE(icinga.find("\nperf S0.17: Modules\t"), std::string::npos) << icinga;
  const std::string shell_command =
      "/usr/bin/env --chdir='" + dir + "' ./szl-sensor Press.Prf Group=0 Output=Nagios";
  EXPECT_EQ(read({"/bin/sh", "-c", shell_command}), icinga);
}

}  // namespace
}  // namespace szl::test
