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

// Every file below `root` by its path relative to `root`, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadWholeFile(entry.path());
  return files;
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

TEST_F(LinuxPackage, HoldsTheSensorTheSamplesAndTheLicensesOfWhatIsLinkedIn) {
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(package_))
    top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"README.txt", "examples", "licenses", "manual.txt",
                                           "szl-sensor"}));
  EXPECT_NE(fs::status(package_ / "szl-sensor").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  for (const char* profile : {"Logo.Prf", "Press.Prf"})
    EXPECT_EQ(ReadWholeFile(package_ / "examples" / profile),
              ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / profile))
        << profile;

  const std::string readme = ReadWholeFile(package_ / "README.txt");
  EXPECT_NE(readme.find("/etc/szl-sensor/drives/c/Prtg_Path.Txt"), std::string::npos);
  EXPECT_EQ(readme.find('\r'), std::string::npos) << "Linux texts have LF line ends";
  EXPECT_EQ(ReadWholeFile(package_ / "manual.txt"),
            ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../docs/manual.md"))
      << "the manual as written, with LF line ends";
  // Its links lead within itself: the package holds none of the files of the sources.
  const std::string manual = ReadWholeFile(package_ / "manual.txt");
  static const std::regex link(R"(\]\(([^)]*)\))");
  for (std::sregex_iterator it(manual.begin(), manual.end(), link), end; it != end; ++it)
    EXPECT_EQ((*it)[1].str().rfind('#', 0), 0u) << "manual.txt links to " << (*it)[1];

  EXPECT_EQ(ReadWholeFile(package_ / "licenses/szl-sensor/LICENSE.txt"),
            ReadWholeFile(fs::path(SZL_EXAMPLES_DIR) / "../LICENSE"));

  const fs::path licenses = package_ / "licenses/snap7";
  EXPECT_NE(ReadWholeFile(licenses / "lgpl-3.0.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(licenses / "gpl.txt").find("GNU GENERAL PUBLIC LICENSE"),
            std::string::npos);
  const std::string sources = ReadWholeFile(licenses / "SNAP7-SOURCES.txt");
  EXPECT_NE(sources.find("szl-sensor holds Snap7 1.4.1"), std::string::npos) << sources;
  EXPECT_NE(sources.find("node-snap7@1.0.9"), std::string::npos) << sources;
  const std::string kit = std::string(SZL_LINUX_PACKAGE_NAME) + "-relink.tar.gz";
  EXPECT_NE(sources.find(kit), std::string::npos) << sources;

  // The C library and the C++ runtime, linked in too: their terms and where the sources are.
  const fs::path glibc = package_ / "licenses/glibc";
  const std::string lgpl21 = ReadWholeFile(glibc / "lgpl-2.1.txt");
  EXPECT_NE(lgpl21.find("GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(glibc / "copyright"),
            ReadWholeFile(fs::path(SZL_DEBIAN_SYSROOT) / "usr/share/doc/libc6/copyright"));
  const std::string libc = ReadWholeFile(glibc / "GLIBC-SOURCES.txt");
  for (const std::string& named : {std::string("glibc=2.31-13+deb11u11"), kit})
    EXPECT_NE(libc.find(named), std::string::npos) << named << " in\n" << libc;
  EXPECT_NE(ReadWholeFile(package_ / "licenses/gcc-runtime/gcc-runtime-library-exception-3.1.txt")
                .find("GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1"),
            std::string::npos);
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

// The program headers' lines of `readelf -lW` (type, offsets, sizes, flags, alignment).
std::vector<std::string> ProgramHeaders(const fs::path& file) {
  ProcessResult r = RunProcess({SZL_READELF, "-lW", file.string()});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
  static const std::regex header(R"(^\s+([A-Z_]+)\s+0x.*$)");
  std::vector<std::string> headers;
  std::istringstream lines(r.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, header)) headers.push_back(line);
  EXPECT_FALSE(headers.empty()) << r.out;
  return headers;
}

// The release needs nothing of the system it runs on: no shared object and no loader (a
// position-independent static executable has a dynamic section for its own relocations, but
// names nothing in it and has no program interpreter), and no run-path that could load one.
// No segment is both writable and executable, the stack included.
TEST_F(LinuxPackage, IsOneStaticExecutableWithoutWritableCode) {
  const fs::path sensor = package_ / "szl-sensor";
  EXPECT_EQ(NeededLibraries(sensor), std::vector<std::string>{});
  EXPECT_EQ(RunPathEntries(sensor), std::vector<std::string>{});
  ProcessResult elf = RunProcess({SZL_READELF, "-h", sensor.string()});
  EXPECT_NE(elf.out.find("DYN (Position-Independent Executable file)"), std::string::npos)
      << elf.out;
  bool stack = false;
  for (const std::string& header : ProgramHeaders(sensor)) {
    EXPECT_EQ(header.find("INTERP"), std::string::npos) << header;
    // The flags column: R, W and E in that order, blanks for those not set.
    static const std::regex flags(R"(\s(R?) ?(W?) ?(E?)\s+0x[0-9a-f]+$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(header, m, flags)) << header;
    EXPECT_FALSE(m[2].length() > 0 && m[3].length() > 0) << "writable and executable: " << header;
    if (header.find("GNU_STACK") != std::string::npos) {
      stack = true;
      EXPECT_EQ(m[3].length(), 0u) << header;
    }
  }
  EXPECT_TRUE(stack) << "a missing GNU_STACK header leaves the stack executable";
}

// The shell lines of a text's Linux install steps, in their order: those of its examples
// (unindented or indented, as in a list or in README.txt) that make the folder, unpack the
// release tarball, copy a sample or run the sensor in its folder.
std::vector<std::string> InstallSteps(const std::string& text) {
  static const std::regex step(R"(^ *((mkdir|tar -xzf )" SZL_LINUX_PACKAGE_NAME
                               R"(\.tar\.gz|cd /opt/szl-sensor && cp|\./szl-sensor) .*)$)");
  std::vector<std::string> steps;
  std::istringstream lines(text);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, step)) steps.push_back(m[1]);
  return steps;
}

// The README's, the manual's and the package README's steps run as written, but for the folder
// (the test's own for /opt/szl-sensor) and the address that the admin edits into the copied
// sample: the tarball unpacked where they say, a sample copied, the sensor run from there.
TEST_F(LinuxPackage, InstallsAndRunsAsTheTextsSay) {
  const fs::path source = fs::path(SZL_EXAMPLES_DIR).parent_path();
  const std::map<std::string, std::string> texts = {
      {"README.md", ReadWholeFile(source / "README.md")},
      {"manual", ReadWholeFile(source / "docs/manual.md")},
      {"README.txt", ReadWholeFile(package_ / "README.txt")}};
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const std::vector<std::string> steps = InstallSteps(text);
    ASSERT_EQ(steps.size(), 4u) << "mkdir, tar, cp and the run";
    EXPECT_EQ(steps[0].rfind("mkdir ", 0), 0u) << steps[0];
    EXPECT_NE(steps[1].find(" " SZL_LINUX_PACKAGE_NAME ".tar.gz "), std::string::npos) << steps[1];
    const fs::path folder = dir_ / ("opt-" + name) / "szl-sensor";
    std::string script;
    for (const std::string& line : steps) {
      script += std::regex_replace(line, std::regex("/opt/szl-sensor"), folder.string()) + "\n";
      if (line.find(" cp examples/") != std::string::npos)  // the admin's edit of the copy
        script += "sed -i 's/^IP-Addr....: .*/IP-Addr....: " + Address() + "/' Press.Prf\n";
    }
    ExpectWholeRun(RunProcess({"/bin/sh", "-ec", script},
                              {.working_dir = fs::path(SZL_LINUX_PACKAGE).parent_path().string()}));
    EXPECT_EQ(FilesBelow(folder / "examples"), FilesBelow(package_ / "examples"));
  }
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

// The runs of a whole group-0 run in every flavour, traced and not.
const std::vector<std::vector<std::string>> kFlavourRuns = {
    {"Press.Prf", "Group=0"},
    {"Press.Prf", "Group=0", "Output=Statistic"},
    {"Press.Prf", "Group=0", "Output=ConText"},
    {"Press.Prf", "Group=0", "Output=ConText", "Profiler.Prf"}};

// `command` + `args` run in `dir`, with its standard output, standard error and trace, which is
// taken away so that the next run makes its own.
struct TTracedRun {
  ProcessResult Result;
  std::string Trace;
};
TTracedRun RunTraced(std::vector<std::string> command, const std::vector<std::string>& args,
                     const fs::path& dir) {
  command.insert(command.end(), args.begin(), args.end());
  TTracedRun run{RunProcess(command, {.working_dir = dir.string()}), ""};
  if (fs::exists(dir / "Profiler.Trc")) run.Trace = ReadWholeFile(dir / "Profiler.Trc");
  fs::remove(dir / "Profiler.Trc");
  return run;
}

// Each run of `there` gives the same exit code, output and trace, byte for byte, as the
// package's sensor started from its folder.
void ExpectRunsAsThePackage(const fs::path& package, const std::vector<std::string>& there,
                            const fs::path& there_dir) {
  for (const auto& args : kFlavourRuns) {
    SCOPED_TRACE(args.back());
    const TTracedRun here = RunTraced({"./szl-sensor"}, args, package);
    ASSERT_EQ(here.Result.exit_code, 0) << here.Result.err;
    ASSERT_NE(here.Result.out.find("S0.17"), std::string::npos)
        << "a whole run: " << here.Result.out;
    const TTracedRun other = RunTraced(there, args, there_dir);
    EXPECT_EQ(other.Result.exit_code, 0) << other.Result.err;
    EXPECT_EQ(other.Result.err, here.Result.err);
    EXPECT_EQ(other.Result.out, here.Result.out);
    EXPECT_EQ(WithoutTimes(other.Trace), WithoutTimes(here.Trace));
    if (args.back() == "Profiler.Prf") {
      EXPECT_TRUE(TracesParams(other.Trace, "Press.Prf Group=0"));
    }
  }
}

// The sensor in a root directory of its own that holds it and its profile and nothing else (no
// C library, no loader, no /proc), as on a system of any C library or none: the same output and
// trace as from its folder. `unshare -r` makes the test's user root in a user namespace of its
// own, where it may change its root directory.
TEST_F(LinuxPackage, RunsInARootThatHoldsNothingElse) {
  if (!*SZL_UNSHARE) GTEST_SKIP() << "unshare (util-linux) was not found";
  const ProcessResult can = RunProcess({SZL_UNSHARE, "-r", "true"});
  if (can.exit_code != 0) GTEST_SKIP() << "no user namespace here: " << can.err;
  const fs::path root = dir_ / "root";
  fs::create_directories(root);
  fs::copy_file(package_ / "szl-sensor", root / "szl-sensor");
  WriteWholeFile(root / "Press.Prf", PressProfile(Address()));
  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
  std::vector<std::string> listed;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    listed.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  ASSERT_EQ(listed, (std::vector<std::string>{"Press.Prf", "szl-sensor"}));
  ExpectRunsAsThePackage(package_, {SZL_UNSHARE, "-r", "--root=" + root.string(), "/szl-sensor"},
                         root);
}

// The relink kit links the sensor again from its objects, here with Debian 11's C library and
// C++ runtime of the sysroot, as the release was linked; the sensor it makes is one static
// executable too and runs as the release does.
TEST_F(LinuxPackage, RelinkKitLinksASensorThatRunsAsTheRelease) {
  if (!*SZL_CLANGXX) GTEST_SKIP() << "clang++, the release's compiler, was not found";
  ProcessResult unpack =
      RunProcess({SZL_TAR, "-xzf", SZL_RELINK_KIT}, {.working_dir = dir_.string()});
  ASSERT_EQ(unpack.exit_code, 0) << SZL_RELINK_KIT << ": " << unpack.err;
  const fs::path kit = dir_ / (std::string(SZL_LINUX_PACKAGE_NAME) + "-relink");
  const fs::path relinked = dir_ / "relinked";
  fs::create_directories(relinked);
  const std::string compiler = std::string("CXX=") + SZL_CLANGXX +
                               " --target=x86_64-linux-gnu --sysroot=" + SZL_DEBIAN_SYSROOT;
  ProcessResult link = RunProcess(
      {"/usr/bin/env", compiler, (kit / "relink.sh").string(), (relinked / "szl-sensor").string()},
      {.working_dir = dir_.string(), .timeout = std::chrono::minutes(2)});
  ASSERT_EQ(link.exit_code, 0) << link.out << link.err;
  EXPECT_EQ(NeededLibraries(relinked / "szl-sensor"), std::vector<std::string>{});
  WriteWholeFile(relinked / "Press.Prf", PressProfile(Address()));
  WriteWholeFile(package_ / "Press.Prf", PressProfile(Address()));
  ExpectRunsAsThePackage(package_, {"./szl-sensor"}, relinked);
}

// The package's fields as `dpkg-deb -f` gives them, one a line.
std::string DebField(const std::string& field) {
  ProcessResult r = RunProcess({SZL_DPKG_DEB, "-f", SZL_LINUX_DEB, field});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

const std::string kInstallDir = SZL_LINUX_INSTALL_DIR;
const std::vector<std::string> kSampleProfiles = {kInstallDir + "/examples/Logo.Prf",
                                                  kInstallDir + "/examples/Press.Prf"};

// The .deb: the tarball's files in /opt/szl-sensor, Debian's own files (copyright, changelog,
// lintian's overrides), and nothing else (no folder of the install-root file, nothing on PATH);
// no conffile, so no upgrade ever asks.
TEST_F(LinuxPackage, DebHoldsTheTarballsFilesAndDebiansCopyright) {
  ProcessResult listing = RunProcess({SZL_DPKG_DEB, "-c", SZL_LINUX_DEB});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  static const std::regex entry(R"(^(\S)\S+ \S+ +\d+ \S+ \S+ \.(/\S*)$)");
  const std::set<std::string> folders = {"/opt/",
                                         "/usr/",
                                         "/usr/share/",
                                         "/usr/share/doc/",
                                         "/usr/share/doc/szl-sensor/",
                                         "/usr/share/lintian/",
                                         "/usr/share/lintian/overrides/",
                                         "/usr/share/doc/szl-sensor/copyright",
                                         "/usr/share/doc/szl-sensor/changelog.Debian.gz",
                                         "/usr/share/lintian/overrides/szl-sensor"};
  std::istringstream lines(listing.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
    const std::string path = m[2];
    EXPECT_TRUE(path.rfind(kInstallDir + "/", 0) == 0 || folders.count(path)) << line;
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
  // The static sensor needs nothing of the system: no Depends, Pre-Depends or Recommends.
  const ProcessResult control = RunProcess({SZL_DPKG_DEB, "-f", SZL_LINUX_DEB});
  EXPECT_EQ(control.out.find("Depends:"), std::string::npos) << control.out;
  EXPECT_EQ(control.out.find("Recommends:"), std::string::npos) << control.out;
  EXPECT_EQ(DebField("Description").substr(0, 50),
            "SZL sensor for Siemens S7 PLCs and LOGO! modules\n ");
  // Debian's form, "Name <address>", whoever the cache variable names.
  EXPECT_TRUE(
      std::regex_match(DebField("Maintainer"), std::regex(R"([^<>\n]+ <[^<>@\s]+@[^<>\s]+>\n)")))
      << DebField("Maintainer");
  ProcessResult conffiles = RunProcess({SZL_DPKG_DEB, "-I", SZL_LINUX_DEB, "conffiles"});
  EXPECT_NE(conffiles.exit_code, 0) << "conffiles: " << conffiles.out;
}

// lintian, where it is installed, finds no error and no warning: the rules of Debian's own
// archive that do not hold for a package in /opt are overridden in the package, each with its
// reason.
TEST_F(LinuxPackage, DebPassesLintian) {
  if (!*SZL_LINTIAN) GTEST_SKIP() << "lintian was not found when the build was configured";
  ProcessResult r = RunProcess({SZL_LINTIAN, "--fail-on", "error,warning", SZL_LINUX_DEB},
                               {.working_dir = {}, .timeout = std::chrono::minutes(5)});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
}

// What an admin has in the folder before an upgrade: a sample copied and edited, and a profile
// of their own; the upgrade must leave both as they are.
const std::map<std::string, std::string> AdminProfiles(const fs::path& installed,
                                                       const std::string& address) {
  std::string copied = ReadWholeFile(installed / "examples/Press.Prf");
  copied = std::regex_replace(copied, std::regex("IP-Addr....: [^\n]*"), "IP-Addr....: " + address);
  WriteWholeFile(installed / "Line4.Prf", copied);
  WriteWholeFile(installed / "Site.Prf", PressProfile(address));
  return {{"Line4.Prf", copied}, {"Site.Prf", PressProfile(address)}};
}

// The profiles are those the admin left, and no copy of any file is set aside beside them.
void ExpectProfilesKept(const fs::path& installed, const std::map<std::string, std::string>& kept) {
  for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadWholeFile(installed / name), bytes) << name;
  for (const auto& entry : fs::recursive_directory_iterator(installed)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".dpkg-"), std::string::npos) << entry.path();
    EXPECT_EQ(name.find(".rpm"), std::string::npos) << entry.path();
  }
}

// The .deb of the next release, made from this one as a release that changes a sample would
// be: Debian revision 2, and examples/Press.Prf with one more line.
fs::path NextReleaseDeb(const fs::path& dir) {
  const fs::path tree = dir / "next";
  ProcessResult raw = RunProcess({SZL_DPKG_DEB, "-R", SZL_LINUX_DEB, tree.string()});
  EXPECT_EQ(raw.exit_code, 0) << raw.err;
  const fs::path control = tree / "DEBIAN/control";
  WriteWholeFile(control,
                 std::regex_replace(ReadWholeFile(control), std::regex("\nVersion: ([^\n]*)-1\n"),
                                    "\nVersion: $1-2\n"));
  fs::remove(tree / "DEBIAN/md5sums");
  const fs::path sample = tree / kInstallDir.substr(1) / "examples/Press.Prf";
  WriteWholeFile(sample, ReadWholeFile(sample) + "* S0.18: Memory areas\n");
  const fs::path deb = dir / "next.deb";
  ProcessResult build =
      RunProcess({SZL_DPKG_DEB, "--root-owner-group", "-b", tree.string(), deb.string()});
  EXPECT_EQ(build.exit_code, 0) << build.out << build.err;
  return deb;
}

// Installed by dpkg into a root of the test's own, the sensor runs from its folder. The next
// release installed over it, unattended (no terminal, standard input at its end), changes the
// sample and keeps the admin's profiles, and leaves the package configured.
TEST_F(LinuxPackage, DebUpgradesUnattendedAndKeepsTheAdminsProfiles) {
  const fs::path root = dir_ / "root";
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates"})
    fs::create_directories(root / folder);
  WriteWholeFile(root / "var/lib/dpkg/status", "");
  // No libc6 is in this root's dpkg database, hence --force-depends.
  const auto install = [&](const fs::path& deb) {
    return RunProcess({"/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", SZL_DPKG,
                       "--root=" + root.string(), "--log=/dev/null", "--force-not-root",
                       "--force-depends", "--install", deb.string()});
  };
  ProcessResult first = install(SZL_LINUX_DEB);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const fs::path installed = root / kInstallDir.substr(1);
  EXPECT_EQ(FilesBelow(installed), FilesBelow(package_));
  EXPECT_FALSE(fs::exists(root / "etc")) << "the install-root file's folder is the admin's";
  const auto kept = AdminProfiles(installed, Address());

  const fs::path next = NextReleaseDeb(dir_);
  ProcessResult upgrade = install(next);
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.out << upgrade.err;
  ProcessResult status =
      RunProcess({SZL_DPKG, "--root=" + root.string(), "--status", "szl-sensor"});
  EXPECT_NE(status.out.find("\nStatus: install ok installed\n"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\nVersion: " SZL_PROJECT_VERSION "-2\n"), std::string::npos)
      << status.out;
  ExpectProfilesKept(installed, kept);
  EXPECT_NE(ReadWholeFile(installed / "examples/Press.Prf").find("* S0.18: Memory areas"),
            std::string::npos)
      << "the upgrade brings its own sample";
  ExpectWholeRun(
      RunProcess({"./szl-sensor", "Line4.Prf", "Group=0"}, {.working_dir = installed.string()}));
}

// The .rpm: the tarball's files, byte for byte (rpm's SHA-256 digests), in /opt/szl-sensor and
// nowhere else; the license texts marked %license, and no file %config, so that an upgrade
// replaces the samples and sets nothing aside; it needs nothing of the system but rpm itself,
// and offers no library to others.
TEST_F(LinuxPackage, RpmHoldsTheTarballsFilesAndNeedsNothingOfTheSystem) {
  if (*SZL_RPM_MISSING) GTEST_SKIP() << SZL_RPM_MISSING;
  auto query = [](const std::string& format) {
    ProcessResult r = RunProcess({SZL_RPM, "-qp", "--queryformat", format, SZL_LINUX_RPM});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(query("%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n%{SUMMARY}\n"),
            "szl-sensor " + std::string(SZL_PROJECT_VERSION) +
                "-1 x86_64 MIT AND LGPL-3.0-or-later AND LGPL-2.1-or-later\n"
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
  for (const auto& profile : kSampleProfiles) EXPECT_EQ(flags[profile], "") << profile;
  for (const char* text :
       {"/licenses/szl-sensor/LICENSE.txt", "/licenses/snap7/lgpl-3.0.txt",
        "/licenses/snap7/gpl.txt", "/licenses/snap7/SNAP7-SOURCES.txt",
        "/licenses/glibc/lgpl-2.1.txt", "/licenses/glibc/GLIBC-SOURCES.txt",
        "/licenses/glibc/copyright", "/licenses/gcc-runtime/gcc-runtime-library-exception-3.1.txt"})
    EXPECT_EQ(flags[kInstallDir + text], "l") << text;
  EXPECT_EQ(flags[kInstallDir + "/szl-sensor"], "");

  const std::string needs = query("[%{REQUIRENAME}\n]");
  std::istringstream names(needs);
  for (std::string name; std::getline(names, name);)
    EXPECT_TRUE(name.rfind("rpmlib(", 0) == 0) << name;
  EXPECT_EQ(query("[%{PROVIDENAME}\n]").find("libsnap7"), std::string::npos);
}

// rpm with a database of the test's own and the package's folder moved into the test's root, so
// that it needs no root and leaves the machine's rpm database alone.
ProcessResult RunRpm(const fs::path& root, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {SZL_RPM, "--dbpath", (root / "rpmdb").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// `rpm -U` of the next release over an installed one keeps the admin's profiles, sets nothing
// aside and leaves the next release installed. The next release is this one packaged again by
// the same CPack configuration, as release 2.
TEST_F(LinuxPackage, RpmUpgradeKeepsTheAdminsProfiles) {
  if (*SZL_RPM_MISSING) GTEST_SKIP() << SZL_RPM_MISSING;
  const fs::path root = dir_ / "root";
  const fs::path installed = root / kInstallDir.substr(1);
  const std::vector<std::string> options = {"--nodeps", "--badreloc", "--relocate",
                                            kInstallDir + "=" + installed.string()};
  fs::create_directories(root / "rpmdb");
  ASSERT_EQ(RunRpm(root, {"--initdb"}).exit_code, 0);
  std::vector<std::string> args = {"-i"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(SZL_LINUX_RPM);
  ProcessResult first = RunRpm(root, args);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_EQ(FilesBelow(installed), FilesBelow(package_));
  const auto kept = AdminProfiles(installed, Address());

  const fs::path next_dir = dir_ / "next";
  ProcessResult pack =
      RunProcess({SZL_CPACK, "-G", "RPM", "--config",
                  (fs::path(SZL_LINUX_PACKAGE).parent_path() / "CPackConfig.cmake").string(), "-B",
                  next_dir.string(), "-D", "CPACK_RPM_PACKAGE_RELEASE=2", "-D",
                  "CPACK_RPM_FILE_NAME=next.rpm"},
                 {.working_dir = {}, .timeout = std::chrono::minutes(2)});
  ASSERT_EQ(pack.exit_code, 0) << pack.out << pack.err;
  args[0] = "-U";
  args.back() = (next_dir / "next.rpm").string();
  ProcessResult upgrade = RunRpm(root, args);
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.out << upgrade.err;
  EXPECT_EQ(RunRpm(root, {"-q", "szl-sensor"}).out,
            "szl-sensor-" SZL_PROJECT_VERSION "-2.x86_64\n");
  ExpectProfilesKept(installed, kept);
  ExpectWholeRun(
      RunProcess({"./szl-sensor", "Line4.Prf", "Group=0"}, {.working_dir = installed.string()}));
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
