// The sensor as a Linux user installs it. Its run-paths name no current directory, whatever the
// directory it is started from; `cmake --install` gives bin/ and lib/ that run from anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/plc_sim.h"
#include "support/process.h"
#include "support/sensor_dir.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kSensorRunPath = {"$ORIGIN", "$ORIGIN/../lib"};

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

// A whole group-0 run against plc-sim in the XML flavour: every channel and the summary.
void ExpectWholeRun(const ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("\r\n<Prtg>\r\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("<Result><Channel>S0.17: Modules</Channel>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<Text>(SPS) Press control: SZL-Listing / Group=0</Text>"),
            std::string::npos)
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
  EXPECT_EQ(RunPathEntries(BuiltProgram("src/szl-sensor")), kSensorRunPath);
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
  const fs::path sensor = prefix / "bin/szl-sensor";
  ASSERT_TRUE(fs::is_regular_file(sensor));
  EXPECT_TRUE(fs::is_regular_file(prefix / "lib/libsnap7.so"));
  EXPECT_EQ(RunPathEntries(sensor), kSensorRunPath);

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

}  // namespace
}  // namespace szl::test
