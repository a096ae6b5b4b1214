// The sensor as a Linux user installs it. Its run-paths name no current directory, whatever the
// directory it is started from; `cmake --install` gives bin/ and lib/ that run from anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_trace.h"
#include "support/files.h"
#include "support/plc_sim_fixture.h"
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

// The trace's parameter line begins with `params`; more parameters may follow.
bool TracesParams(const std::string& trace, const std::string& params) {
  std::string line = trace::Params(params);
  line.resize(line.size() - 2);  // its CR LF
  return WithoutTimeStamps(trace).find(line) != std::string::npos;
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
  const fs::path dir = FreshTestDir(SZL_PACKAGE_TEST_DIR);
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

  WriteWholeFile(prefix / "bin/Press.Prf", PressProfile(Address()));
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

// The sample profiles as the manual shows them: the first code block after the line that
// begins with the file's name, `examples/<name>`.
TEST(Examples, AreTheProfilesTheManualShows) {
  const std::string readme = ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../docs/manual.md");
  size_t profiles = 0;
  for (const auto& entry : fs::directory_iterator(SZL_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".Prf") continue;
    ++profiles;
    const std::string name = entry.path().filename().string();
    size_t at = readme.find("\n`examples/" + name + "`");
    ASSERT_NE(at, std::string::npos) << "the manual shows no " << name;
    size_t from = readme.find("```\n", at);
    ASSERT_NE(from, std::string::npos) << name;
    from += 4;
    const std::string shown = readme.substr(from, readme.find("```", from) - from);
    EXPECT_EQ(shown, std::regex_replace(ReadWholeFile(entry.path()), std::regex("\r\n"), "\n"))
        << name;
  }
  EXPECT_EQ(profiles, 2u);
}

// Each test's own folder with the release tarball unpacked in it.
class LinuxPackage : public PlcSimTest {
 protected:
  void SetUp() override {
    if (*SZL_PACKAGE_MISSING) GTEST_SKIP() << SZL_PACKAGE_MISSING;
    dir_ = FreshTestDir(SZL_PACKAGE_TEST_DIR);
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
                                           "licenses", "manual.txt", "szl-sensor"}));
  EXPECT_EQ(RunPathEntries(package_ / "szl-sensor"), kSensorRunPath);
  EXPECT_NE(fs::status(package_ / "szl-sensor").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  for (const char* profile : {"Logo.Prf", "Press.Prf"})
    EXPECT_EQ(ReadWholeFile(package_ / profile),
              ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / profile))
        << profile;

  const std::string readme = ReadWholeFile(package_ / "README.txt");
  EXPECT_NE(readme.find("/etc/szl-sensor/drives/c/Prtg_Path.Txt"), std::string::npos);
  EXPECT_EQ(readme.find('\r'), std::string::npos) << "Linux texts have LF line ends";
  EXPECT_EQ(ReadWholeFile(package_ / "manual.txt"),
            ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../docs/manual.md"))
      << "the manual as written, with LF line ends";

  EXPECT_EQ(ReadWholeFile(package_ / "licenses/szl-sensor/LICENSE.txt"),
            ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../LICENSE"));

  const fs::path licenses = package_ / "licenses/snap7";
  EXPECT_NE(ReadWholeFile(licenses / "lgpl-3.0.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(licenses / "gpl.txt").find("GNU GENERAL PUBLIC LICENSE"),
            std::string::npos);
  const std::string sources = ReadWholeFile(licenses / "SNAP7-SOURCES.txt");
  EXPECT_NE(sources.find("libsnap7.so is Snap7 1.4.1"), std::string::npos) << sources;
  EXPECT_NE(sources.find("node-snap7@1.0.9"), std::string::npos) << sources;
  std::string patches;
  if (fs::exists(licenses / "snap7-patches")) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(licenses / "snap7-patches")) {
      names.push_back(entry.path().filename().string());
      EXPECT_EQ(ReadWholeFile(entry.path()),
                ReadWholeFile(fs::path(SZL_PATCHES_DIR) / names.back()));
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) patches += name + " ";
  }
  EXPECT_EQ(patches, SZL_APPLIED_PATCHES) << "every patch applied, and only those";
}

// The y of a symbol version GLIBC_2.y or GLIBC_2.y.z; -1 for any other version.
int GlibcMinor(const std::string& version) {
  static const std::regex glibc(R"(GLIBC_2\.(\d+)(\.\d+)?)");
  std::smatch m;
  return std::regex_match(version, m, glibc) ? std::stoi(m[1]) : -1;
}

// What the package's files may ask of a system: the C library's own files, each symbol in a
// version of glibc 2.17 or earlier, and libsnap7.so. libpthread.so.0 is glibc's own too: before
// 2.34 Snap7's thread, mutex and condition calls are there, and later glibc keeps the name.
void ExpectGlibc217AtMost(const fs::path& file) {
  static const std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "libpthread.so.0",
                                                "ld-linux-x86-64.so.2", "libsnap7.so"};
  for (const auto& name : NeededLibraries(file))
    EXPECT_TRUE(allowed.count(name)) << file << " needs " << name;
  for (const auto& version : DynamicSymbols(file).Versions) {
    if (version.rfind("GLIBC_", 0) != 0) continue;  // GLIBCXX_: ExpectOwnCxxRuntime's
    EXPECT_TRUE(GlibcMinor(version) >= 0 && GlibcMinor(version) <= 17)
        << file << " needs " << version;
  }
}

TEST_F(LinuxPackage, NeedsGlibc217AndNoCxxRuntimeOfTheSystem) {
  for (const char* file : {"szl-sensor", "libsnap7.so"}) {
    ExpectOwnCxxRuntime(package_ / file);
    ExpectGlibc217AtMost(package_ / file);
  }
  ExpectSnap7CApiAlone(package_ / "libsnap7.so");
}

TEST_F(LinuxPackage, RunsFromItsOwnFolder) {
  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
  ExpectWholeRun(
      RunProcess({"./szl-sensor", "Press.Prf", "Group=0"}, {.working_dir = package_.string()}));
}

// The tarball's sensor finds its folder through the install-root file from any directory, by
// the file's last line and the candidates below it; here the second, through a symbolic link.
TEST_F(LinuxPackage, RunsThroughTheInstallRootFileFromAnyDirectory) {
  const fs::path drive_c = fs::path(SZL_PACKAGE_DRIVE_ROOT) / "c";
  fs::remove_all(drive_c);
  WriteWholeFile(drive_c / "Prtg_Path.Txt", "D:\\Old\r\nC:\\monitor\r\n");
  fs::create_directories(drive_c / "monitor/Custom Sensors");
  fs::create_directory_symlink(package_, drive_c / "monitor/Custom Sensors/ExeXml");
  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
  fs::create_directories(dir_ / "elsewhere");

  ProcessResult r = RunProcess({(package_ / "szl-sensor").string(), "Press.Prf", "Group=0",
                                "Output=ConText", "Profiler.Prf"},
                               {.working_dir = (dir_ / "elsewhere").string()});
  ExpectWholeRun(r);  // in XML: a base directory from the install-root file allows no other
  EXPECT_TRUE(TracesParams(ReadWholeFile(package_ / "Profiler.Trc"), "Press.Prf Group=0"))
      << "the trace goes to the base directory found";
  fs::remove_all(drive_c);
}

// Debian 11's own loader and C library (glibc 2.31), from the sysroot the package was built
// against, started by name with the package's sensor.
class Debian11Loader {
 public:
  // The sensor knows its own file by /proc/self/exe, which names the loader when the loader is
  // started by name; a copy of the loader by the sensor's name keeps the sensor's folder its
  // base directory, as when the sensor is started itself.
  Debian11Loader(const fs::path& dir, const fs::path& package)
      : loader_(dir / "szl-sensor"),
        library_path_((fs::path(SZL_DEBIAN_SYSROOT) / "lib/x86_64-linux-gnu").string() + ":" +
                      package.string()),
        package_(package) {
    fs::create_directories(dir);
    fs::copy_file(fs::path(SZL_DEBIAN_SYSROOT) / "lib64/ld-linux-x86-64.so.2", loader_);
  }

  // Runs `program` with `args` in the package's folder; the loader's own options go first.
  ProcessResult Run(const fs::path& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& options = {}) const {
    std::vector<std::string> argv = {loader_.string(), "--library-path", library_path_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {.working_dir = package_.string()});
  }

 private:
  fs::path loader_;
  std::string library_path_;
  fs::path package_;
};

// Each library the loader finds for the sensor ("--list": "libc.so.6 => /path (0x...)").
std::map<std::string, std::string> LoadedLibraries(const ProcessResult& list) {
  static const std::regex line(R"((\S+) => (\S+) \(0x)");
  std::map<std::string, std::string> found;
  for (std::sregex_iterator it(list.out.begin(), list.out.end(), line), end; it != end; ++it)
    found[(*it)[1]] = (*it)[2];
  return found;
}

// The sensor run on Debian 11's C library gives the same output, byte for byte, and the same
// trace as on this machine's, in every flavour.
TEST_F(LinuxPackage, RunsOnDebian11sCLibraryAsOnThisOne) {
  const Debian11Loader debian11(dir_ / "debian11", package_);
  const ProcessResult list = debian11.Run("./szl-sensor", {}, {"--list"});
  ASSERT_EQ(list.exit_code, 0) << list.out << list.err;
  const auto loaded = LoadedLibraries(list);
  for (const char* name : {"libc.so.6", "libm.so.6", "libpthread.so.0"}) {
    ASSERT_TRUE(loaded.count(name)) << list.out;
    EXPECT_EQ(loaded.at(name).rfind(SZL_DEBIAN_SYSROOT, 0), 0u) << list.out;
  }
  ASSERT_TRUE(loaded.count("libsnap7.so")) << list.out;
  EXPECT_EQ(fs::path(loaded.at("libsnap7.so")).parent_path().lexically_normal(),
            package_.lexically_normal())
      << list.out;

  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
  const fs::path trace = package_ / "Profiler.Trc";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"Press.Prf", "Group=0"},
        {"Press.Prf", "Group=0", "Output=Statistic"},
        {"Press.Prf", "Group=0", "Output=ConText"},
        {"Press.Prf", "Group=0", "Output=ConText", "Profiler.Prf"}}) {
    SCOPED_TRACE(args.back());
    fs::remove(trace);
    std::vector<std::string> argv = {"./szl-sensor"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult here = RunProcess(argv, {.working_dir = package_.string()});
    ASSERT_EQ(here.exit_code, 0) << here.err;
    ASSERT_NE(here.out.find("S0.17"), std::string::npos) << "a whole run: " << here.out;
    const std::string here_trace = fs::exists(trace) ? ReadWholeFile(trace) : "";
    fs::remove(trace);

    const ProcessResult there = debian11.Run("./szl-sensor", args);
    EXPECT_EQ(there.exit_code, 0);
    EXPECT_EQ(there.err, here.err);
    EXPECT_EQ(there.out, here.out);
    const std::string there_trace = fs::exists(trace) ? ReadWholeFile(trace) : "";
    EXPECT_EQ(WithoutTimes(there_trace), WithoutTimes(here_trace));
  }
  EXPECT_TRUE(TracesParams(ReadWholeFile(trace), "Press.Prf Group=0"));
}

// What an admin sees where the C library is older than a build needs: the loader's lines on
// standard error, one for each version missing, nothing on standard output, and the loader's
// exit code 1 (127 is the loader's for a library not found). The build tree's sensor, linked
// against this machine's C library, stands for such a build.
TEST_F(LinuxPackage, ANewerCLibraryThanTheSystemsIsTheLoadersError) {
  const fs::path sensor = BuiltProgram("src/szl-sensor");
  bool newer = false;
  for (const auto& version : DynamicSymbols(sensor).Versions) newer |= GlibcMinor(version) > 31;
  if (!newer) GTEST_SKIP() << sensor << " needs no C library newer than Debian 11's";
  const Debian11Loader debian11(dir_ / "debian11", package_);

  const ProcessResult r = debian11.Run(sensor, {"Press.Prf", "Group=0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("libc.so.6: version `GLIBC_2.3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("' not found (required by " + sensor.string() + ")"), std::string::npos)
      << r.err;
}

// Every file below `root` by its path relative to `root`, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadWholeFile(entry.path());
  return files;
}

// The package's fields as `dpkg-deb -f` gives them, one a line.
std::string DebField(const std::string& field) {
  ProcessResult r = RunProcess({SZL_DPKG_DEB, "-f", SZL_LINUX_DEB, field});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

const std::string kInstallDir = SZL_LINUX_INSTALL_DIR;
const std::vector<std::string> kSampleProfiles = {kInstallDir + "/Logo.Prf",
                                                  kInstallDir + "/Press.Prf"};

// The .deb: the tarball's files in /opt/szl-sensor, Debian's copyright file, and nothing else
// (no folder of the install-root file, nothing on PATH); the sample profiles as conffiles.
TEST_F(LinuxPackage, DebHoldsTheTarballsFilesAndDebiansCopyright) {
  ProcessResult listing = RunProcess({SZL_DPKG_DEB, "-c", SZL_LINUX_DEB});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  static const std::regex entry(R"(^(\S)\S+ \S+ +\d+ \S+ \S+ \.(/\S*)$)");
  const std::set<std::string> folders = {"/opt/", "/usr/", "/usr/share/", "/usr/share/doc/",
                                         "/usr/share/doc/szl-sensor/"};
  std::istringstream lines(listing.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
    const std::string path = m[2];
    EXPECT_TRUE(path.rfind(kInstallDir + "/", 0) == 0 || folders.count(path) ||
                path == "/usr/share/doc/szl-sensor/copyright")
        << line;
    EXPECT_TRUE(m[1] == "-" || m[1] == "d") << line;
  }

  const fs::path unpacked = dir_ / "deb";
  ProcessResult x = RunProcess({SZL_DPKG_DEB, "-x", SZL_LINUX_DEB, unpacked.string()});
  ASSERT_EQ(x.exit_code, 0) << x.err;
  EXPECT_EQ(FilesBelow(unpacked / kInstallDir.substr(1)), FilesBelow(package_));
  const std::string copyright = ReadWholeFile(unpacked / "usr/share/doc/szl-sensor/copyright");
  EXPECT_NE(copyright.find(ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../LICENSE")),
            std::string::npos)
      << copyright;
  EXPECT_NE(copyright.find("/usr/share/common-licenses/LGPL-3"), std::string::npos) << copyright;

  EXPECT_EQ(DebField("Package"), "szl-sensor\n");
  EXPECT_EQ(DebField("Version"), std::string(SZL_PROJECT_VERSION) + "-1\n");
  EXPECT_EQ(DebField("Architecture"), "amd64\n");
  EXPECT_EQ(DebField("Depends"), "libc6 (>= 2.17)\n");
  EXPECT_EQ(DebField("Description").substr(0, 50),
            "SZL sensor for Siemens S7 PLCs and LOGO! modules\n ");
  ProcessResult conffiles = RunProcess({SZL_DPKG_DEB, "-I", SZL_LINUX_DEB, "conffiles"});
  EXPECT_EQ(conffiles.out, kSampleProfiles[0] + "\n" + kSampleProfiles[1] + "\n");
}

// Installed by dpkg into a root of the test's own, the sensor runs from its folder; installed
// again over a sample profile that the admin edited, the edit stays.
TEST_F(LinuxPackage, DebInstalledIntoAScratchRootRunsAndKeepsAnEditedProfile) {
  const fs::path root = dir_ / "root";
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates"})
    fs::create_directories(root / folder);
  WriteWholeFile(root / "var/lib/dpkg/status", "");
  // No libc6 is in this root's dpkg database, hence --force-depends.
  const std::vector<std::string> install = {SZL_DPKG,          "--root=" + root.string(),
                                            "--log=/dev/null", "--force-not-root",
                                            "--force-depends", "--install",
                                            SZL_LINUX_DEB};
  ProcessResult first = RunProcess(install);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const fs::path installed = root / kInstallDir.substr(1);
  EXPECT_EQ(FilesBelow(installed), FilesBelow(package_));
  EXPECT_FALSE(fs::exists(root / "etc")) << "the install-root file's folder is the admin's";

  WriteWholeFile(installed / "Press.Prf", PressProfile(Address()));
  ProcessResult again = RunProcess(install);
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(ReadWholeFile(installed / "Press.Prf"), PressProfile(Address()));
  ExpectWholeRun(
      RunProcess({"./szl-sensor", "Press.Prf", "Group=0"}, {.working_dir = installed.string()}));
}

// The .rpm: the tarball's files, byte for byte (rpm's SHA-256 digests), in /opt/szl-sensor and
// nowhere else; the license texts marked %license, the sample profiles %config(noreplace); what
// it needs of the system is the C library alone, and it offers no library to others.
TEST_F(LinuxPackage, RpmHoldsTheTarballsFilesAndNeedsTheCLibraryAlone) {
  if (*SZL_RPM_MISSING) GTEST_SKIP() << SZL_RPM_MISSING;
  auto query = [](const std::string& format) {
    ProcessResult r = RunProcess({SZL_RPM, "-qp", "--queryformat", format, SZL_LINUX_RPM});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(query("%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n%{SUMMARY}\n"),
            "szl-sensor " + std::string(SZL_PROJECT_VERSION) +
                "-1 x86_64 MIT AND LGPL-3.0-or-later\n"
                "SZL sensor for Siemens S7 PLCs and LOGO! modules\n");

  // "path digest flags"; a folder has no digest, a plain file no flags.
  std::map<std::string, std::string> digests;
  std::map<std::string, std::string> flags;
  std::istringstream lines(query("[%{FILENAMES} %{FILEDIGESTS} %{FILEFLAGS:fflags}\n]"));
  static const std::regex file_line(R"(^(\S+) (\S*) (\S*)$)");
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(std::regex_match(line, m, file_line)) << line;
    ASSERT_EQ(m[1].str().rfind(kInstallDir, 0), 0u) << line;
    if (m[2].str().empty()) continue;
    digests[m[1].str().substr(kInstallDir.size() + 1)] = m[2];
    flags[m[1]] = m[3];
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : FilesBelow(package_)) {
    ProcessResult sum = RunProcess({SZL_SHA256SUM, (package_ / name).string()});
    expected[name] = sum.out.substr(0, 64);
  }
  EXPECT_EQ(digests, expected);
  for (const auto& profile : kSampleProfiles) EXPECT_EQ(flags[profile], "cn") << profile;
  for (const char* text : {"/licenses/szl-sensor/LICENSE.txt", "/licenses/snap7/lgpl-3.0.txt",
                           "/licenses/snap7/gpl.txt", "/licenses/snap7/SNAP7-SOURCES.txt"})
    EXPECT_EQ(flags[kInstallDir + text], "l") << text;
  EXPECT_EQ(flags[kInstallDir + "/szl-sensor"], "");

  const std::string needs = query("[%{REQUIRENAME}\n]");
  std::istringstream names(needs);
  for (std::string name; std::getline(names, name);)
    EXPECT_TRUE(name.rfind("rpmlib(", 0) == 0 || name.rfind("rtld(", 0) == 0 ||
                name == "config(szl-sensor)" || name.rfind("libc.so.6", 0) == 0 ||
                name.rfind("libm.so.6", 0) == 0 || name.rfind("libpthread.so.0", 0) == 0 ||
                name.rfind("ld-linux-x86-64.so.2", 0) == 0)
        << name;
  EXPECT_NE(needs.find("libc.so.6(GLIBC_2.2.5)(64bit)"), std::string::npos) << needs;
  EXPECT_EQ(query("[%{PROVIDENAME}\n]").find("libsnap7"), std::string::npos);
}

// The command line that `--help` prints is the manual's, and the help points to the manual.
TEST_F(LinuxPackage, HelpPrintsTheManualsCommandLine) {
  ProcessResult help = RunProcess({(package_ / "szl-sensor").string(), "--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  const std::string usage = std::regex_replace(help.out, std::regex("\r\n"), "\n");
  const std::string manual = ReadWholeFile(package_ / "manual.txt");
  const std::string heading = "## Command line\n\n```\n";
  const size_t from = manual.find(heading);
  ASSERT_NE(from, std::string::npos);
  const size_t block = from + heading.size();
  const std::string shown = manual.substr(block, manual.find("```", block) - block);
  // "Usage: " and the blanks under it before each of the help's first two lines.
  std::istringstream lines(usage);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(shown, first.substr(7) + "\n" + second.substr(7) + "\n") << usage;
  EXPECT_EQ(usage.rfind("Usage: ", 0), 0u) << usage;
  EXPECT_NE(usage.find("manual.txt"), std::string::npos) << usage;
}

// The manual's Icinga 2 CheckCommand and Nagios command for the tarball's folder, run as those
// servers run them, from the root directory: the one as its argument vector, the other through
// the shell. The Icinga-style runner reads both answers alike.
TEST_F(LinuxPackage, RunsAsTheManualsCheckCommands) {
  if (const std::string missing = PluginRunnerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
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
  EXPECT_NE(icinga.find("\ndetail S0.17: Modules = "), std::string::npos) << icinga;
  EXPECT_NE(icinga.find("\nperf S0.17\t"), std::string::npos) << icinga;
  const std::string shell_command =
      "/usr/bin/env --chdir='" + dir + "' ./szl-sensor Press.Prf Group=0 Output=Nagios";
  EXPECT_EQ(read({"/bin/sh", "-c", shell_command}), icinga);
}

}  // namespace
}  // namespace szl::test
