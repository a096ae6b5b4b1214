// The real szl-sensor as a process, started in a base directory of its own: what the monitoring
// server sees on standard output, the exit code, standard error and the trace file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "support/plc_sim.h"
#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

struct TMissingProfileCase {
  const char* name;
  std::string profile, shown;  // the argument, and the name as error 1006 shows it
};

void PrintTo(const TMissingProfileCase& c, std::ostream* os) { *os << c.name; }

class MissingProfile : public ::testing::TestWithParam<TMissingProfileCase> {};

TEST_P(MissingProfile, IsError1006WithItsNameInWellFormedXml) {
  SensorDir dir;
  ProcessResult r = dir.Run({GetParam().profile, "Group=0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, StartupErrorXml("Error 1006: Profile " + dir.Path() + "\\" + GetParam().shown +
                                   " missing..."));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, MissingProfile,
    ::testing::Values(TMissingProfileCase{"Plain", "Missing.Prf", "Missing.Prf"},
                      TMissingProfileCase{"MarkupAndControlCharacters",
                                          "AT&T;<x>]]>\x01&#0;\xe4.Prf",
                                          "AT&amp;T;&lt;x&gt;]]&gt;?&amp;#0;&#xE4;.Prf"}),
    ParamName());

// A group that is no integer, and a run time out of range, with the fault's line.
struct TBadOptionCase {
  std::string option, fault;
};

void PrintTo(const TBadOptionCase& c, std::ostream* os) { *os << c.option; }

class BadOption : public ::testing::TestWithParam<TBadOptionCase> {};

TEST_P(BadOption, EndsWithExitCodeOneAndNothingOnStandardOutput) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  ProcessResult r = dir.Run({"P.Prf", GetParam().option, "Profiler.Prf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "szl-sensor: " + GetParam().fault + "\n");
  EXPECT_FALSE(dir.Exists("Profiler.Trc"));
}

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, BadOption,
    ::testing::Values(TBadOptionCase{"Group=12abc", "\"12abc\" is not a valid integer value"},
                      TBadOptionCase{"Group=", "\"\" is not a valid integer value"},
                      TBadOptionCase{"Timeout=0",
                                     "\"Timeout=0\" is not a run time of 1 to 900 seconds"}));

// A trace file without any write permission bit is refused, also when root runs the sensor
// (which the open itself would let write it); a file with any write bit, and a file the run makes
// whatever the umask leaves of its mode, is written.
TEST(SensorProcess, TraceFileThatNobodyMayWriteIsRefusedWhoeverRuns) {
  struct TCase {
    std::optional<std::filesystem::perms> mode;  // none: no file before the run
    mode_t umask;
    bool written;
  };
  using std::filesystem::perms;
  for (const auto& c : std::vector<TCase>{
           {perms::owner_read | perms::group_read | perms::others_read, 022, false},
           {perms::owner_read, 022, false},
           {perms::none, 022, false},
           {perms::owner_write, 022, true},
           {perms::others_write | perms::owner_read, 022, true},
           {std::nullopt, 0277, true},
       }) {
    SensorDir dir;
    dir.WriteFile("P.Prf", S7Profile("localhost"));
    if (c.mode) {
      dir.WriteFile("Profiler.Trc", "old lines\r\n");
      std::filesystem::permissions(dir.File("Profiler.Trc"), *c.mode);
    }
    const mode_t old_umask = ::umask(c.umask);
    ProcessResult r = dir.Run({"P.Prf", "Output=ConText", "Profiler.Prf"});
    ::umask(old_umask);
    const std::string label = c.mode ? std::to_string(static_cast<int>(*c.mode)) : "no file";
    EXPECT_EQ(r.exit_code, 0) << label;
    std::filesystem::permissions(dir.File("Profiler.Trc"), perms::owner_all);
    if (c.written) {
      EXPECT_EQ(r.out, "# Error: Unit Connection: SPS TCP : Invalid address\r\n\r\n") << label;
      EXPECT_TRUE(
          WithoutTimeStamps(dir.ReadFile("Profiler.Trc"))
              .starts_with(trace::Opening("P.Prf Output=ConText Profiler.Prf", "localhost", "")))
          << label;
    } else {
      EXPECT_EQ(r.out, TraceFileFailedOutput()) << label;
      EXPECT_EQ(dir.ReadFile("Profiler.Trc"), "old lines\r\n") << label;
    }
  }
}

TEST(SensorProcess, TraceFileThatCannotBeCreated) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  // A directory of that name is never written.
  std::filesystem::create_directory(dir.Path() + "/Profiler.Trc");
  auto started = std::chrono::steady_clock::now();
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, TraceFileFailedOutput());
  EXPECT_GE(took, std::chrono::milliseconds(1000)) << "the run pauses a second before it ends";
}

struct TFlavourCase {
  const char* name;
  std::string flavour_arg;
  std::string expected;
};

void PrintTo(const TFlavourCase& c, std::ostream* os) { *os << c.flavour_arg; }

class ProfileWithoutSlot : public ::testing::TestWithParam<TFlavourCase> {};

TEST_P(ProfileWithoutSlot, IsError1007InTheRunsFlavour) {
  SensorDir dir;
  dir.WriteFile("P.Prf", "IP-Addr....: 127.0.0.1\nSPS-Rack...: 0\nSPS-Slot...: \n");
  dir.WriteFile("Profiler.Trc", "the trace of an earlier run\r\n");
  ProcessResult r = dir.Run({"P.Prf", GetParam().flavour_arg, "Profiler.Prf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, GetParam().expected);
  EXPECT_TRUE(dir.Exists("Profiler.Trc"));
  EXPECT_EQ(dir.ReadFile("Profiler.Trc"), "") << "a run that ends in its profile traces nothing";
}

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, ProfileWithoutSlot,
    ::testing::Values(TFlavourCase{"Xml", "Output=Xml",
                                   StartupErrorXml("Error 1007: Profile Parameters invalid...")},
                      TFlavourCase{"ConText", "Output=ConText",
                                   StartupErrorLine("Error 1007: Profile Parameters invalid...")}),
    ParamName());

TEST(SensorProcess, BadRackIsAFaultNamedOnStandardError) {
  SensorDir dir;
  dir.WriteFile("P.Prf", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0 \r\nSPS-Slot...: x\r\n");
  ProcessResult r = dir.Run({"P.Prf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "szl-sensor: \"0 \" is not a valid integer value\n");
}

TEST(SensorProcess, FailedWriteToStandardOutputEndsWithExitCodeOne) {
  SensorDir dir;
  ProcessResult r = RunProcess({"/bin/sh", "-c", "exec ./szl-sensor Missing.Prf >/dev/full"},
                               {.working_dir = dir.Path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "szl-sensor: cannot write standard output: No space left on device\n");
}

TEST(SensorProcess, ReaderThatGoesAwayIsAnIoFaultNotASignal) {
  SensorDir dir;
  // The reader has ended before the sensor writes its first line.
  ProcessResult r = RunProcess({"/bin/bash", "-c",
                                "(sleep 0.3; exec ./szl-sensor Missing.Prf) | true; "
                                "echo \"exit ${PIPESTATUS[0]}\""},
                               {.working_dir = dir.Path()});
  EXPECT_EQ(r.out, "exit 1\n");
  EXPECT_EQ(r.err, "szl-sensor: cannot write standard output: Broken pipe\n");
}

TEST(SensorProcess, RunEndedMidwayBySigtermLeavesWhatItHadWritten) {
  // A PLC that takes the connection and never answers: the run waits in the library.
  const std::string address = LoopbackAddressForCurrentTest();
  S7Peer peer(address, {"on connect silent"});
  if (!peer.Running()) GTEST_SKIP() << peer.SkipReason();
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile(address));
  ProcessOptions options;
  options.terminate_after = std::chrono::milliseconds(500);
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"}, options);
  EXPECT_EQ(r.signal, SIGTERM) << "the process still ends by the signal";
  EXPECT_EQ(r.out, XmlOpening()) << "the output written before the wait";
  EXPECT_EQ(WithoutTimeStamps(dir.ReadFile("Profiler.Trc")),
            trace::Opening("P.Prf Profiler.Prf", address, "") + trace::ConnectionType("PG"))
      << "the lines before the wait";
}

TEST(SensorProcess, FailedWriteToTheTraceFileEndsWithExitCodeOne) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  // A file size limit of 0 makes the first trace line fail (EFBIG, with SIGXFSZ ignored).
  ProcessResult r = RunProcess(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec ./szl-sensor P.Prf Profiler.Prf"},
      {.working_dir = dir.Path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "") << "the first trace line comes before any output";
  EXPECT_EQ(r.err, "szl-sensor: cannot write " + dir.Path() + "\\Profiler.Trc: File too large\n");
}

// Whatever stands at the trace file's path that is not a plain file of its own: the run says
// the trace file failed, at once, and writes nothing anywhere.
struct TTraceFileCase {
  const char* name;
  std::function<void(const SensorDir&)> make;
};

void PrintTo(const TTraceFileCase& c, std::ostream* os) { *os << c.name; }

class TraceFileThatIsNoPlainFile : public ::testing::TestWithParam<TTraceFileCase> {};

TEST_P(TraceFileThatIsNoPlainFile, IsNeverWritten) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  dir.WriteFile("Victim.txt", "keep\n");
  GetParam().make(dir);
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, TraceFileFailedOutput());
  EXPECT_EQ(dir.ReadFile("Victim.txt"), "keep\n");
  EXPECT_FALSE(dir.Exists("Created.txt"));
}

namespace fs = std::filesystem;

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, TraceFileThatIsNoPlainFile,
    ::testing::Values(
        TTraceFileCase{"LinkToAFile",
                       [](const SensorDir& d) {
                         fs::create_symlink(d.Path() + "/Victim.txt", d.Path() + "/Profiler.Trc");
                       }},
        TTraceFileCase{"DanglingLink",
                       [](const SensorDir& d) {
                         fs::create_symlink(d.Path() + "/Created.txt", d.Path() + "/Profiler.Trc");
                       }},
        TTraceFileCase{"SecondNameOfAFile",
                       [](const SensorDir& d) {
                         fs::create_hard_link(d.Path() + "/Victim.txt", d.Path() + "/Profiler.Trc");
                       }},
        TTraceFileCase{"Fifo",
                       [](const SensorDir& d) {
                         ASSERT_EQ(::mkfifo((d.Path() + "/Profiler.Trc").c_str(), 0644), 0);
                       }},
        TTraceFileCase{"LinkToADevice",
                       [](const SensorDir& d) {
                         fs::create_symlink("/dev/null", d.Path() + "/Profiler.Trc");
                       }}),
    ParamName());

// Only a regular file is a profile, also through a link; anything else is error 1006 at once.
TEST(SensorProcess, ProfileThatIsNoRegularFileIsError1006) {
  SensorDir dir;
  ASSERT_EQ(::mkfifo((dir.Path() + "/Fifo.Prf").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir.Path() + "/Zero.Prf");
  fs::create_directory(dir.Path() + "/Dir.Prf");
  for (const std::string name : {"Fifo.Prf", "Zero.Prf", "Dir.Prf"}) {
    ProcessResult r = dir.Run({name, "Profiler.Prf"});
    EXPECT_FALSE(r.timed_out) << name;
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out,
              StartupErrorXml("Error 1006: Profile " + dir.Path() + "\\" + name + " missing..."));
    EXPECT_FALSE(dir.Exists("Profiler.Trc")) << name;
  }
  dir.WriteFile("Real.Prf", "IP-Addr....: 127.0.0.1\nSPS-Rack...: 0\n");
  fs::create_symlink(dir.Path() + "/Real.Prf", dir.Path() + "/Link.Prf");
  EXPECT_EQ(dir.Run({"Link.Prf"}).out, StartupErrorXml("Error 1007: Profile Parameters invalid..."))
      << "a link to a profile is read";
}

// With standard output closed, no file the run opens takes its place: the run fails as an
// untraced one does, and the monitor output never lands in the trace file.
struct TClosedCase {
  const char* name;
  std::string command, err;
};

void PrintTo(const TClosedCase& c, std::ostream* os) { *os << c.command; }

class ClosedStandardOutput : public ::testing::TestWithParam<TClosedCase> {};

TEST_P(ClosedStandardOutput, FailsTheRunTracedOrNot) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  ProcessResult r = RunProcess({"/bin/sh", "-c", GetParam().command}, {.working_dir = dir.Path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(dir.ReadFile("Profiler.Trc").find("Prtg"), std::string::npos);
}

const std::string kClosed = "szl-sensor: cannot write standard output: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, ClosedStandardOutput,
    ::testing::Values(TClosedCase{"Untraced", "exec ./szl-sensor Missing.Prf >&-", kClosed},
                      TClosedCase{"Traced", "exec ./szl-sensor P.Prf Profiler.Prf >&-", kClosed},
                      TClosedCase{"TracedWithoutStandardInput",
                                  "exec ./szl-sensor P.Prf Profiler.Prf <&- >&-", kClosed},
                      TClosedCase{"TracedWithoutStandardError",
                                  "exec ./szl-sensor P.Prf Profiler.Prf >&- 2>&-", ""}),
    ParamName());

TEST(SensorProcess, HelpOrVersionAsTheOnlyArgumentIsAnswered) {
  SensorDir dir;
  ProcessResult version = dir.Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("szl-sensor " SZL_PROJECT_VERSION " (Varnholt Ver 3.2 / 18.01.22)\r\n"
                              "Snap7 " SZL_SNAP7_VERSION ", from the sources of node-snap7@1.0.9",
                              0),
            0u)
      << version.out;

  ProcessResult help = dir.Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: szl-sensor PROFILE [Group=N] ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--help | --version\r\n"), std::string::npos) << help.out;
  for (const char* flavour : {"Output=Nagios", "Output=Zabbix", "Output=Prometheus"})
    EXPECT_NE(help.out.find(flavour), std::string::npos) << help.out;

  // Outside any base directory too: nothing is looked for before the answer.
  ProcessResult elsewhere =
      RunProcess({BuiltProgram("src/szl-sensor"), "--version"}, {.working_dir = "/"});
  EXPECT_EQ(elsewhere.out, version.out);
}

struct THelpAmongOthersCase {
  std::vector<std::string> args;
  std::string profile;  // the first argument, as error 1006 names it
};

void PrintTo(const THelpAmongOthersCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.args);
}

class HelpOrVersionAmongOtherArguments : public ::testing::TestWithParam<THelpAmongOthersCase> {};

TEST_P(HelpOrVersionAmongOtherArguments, IsARunAsEver) {
  SensorDir dir;
  ProcessResult r = dir.Run(GetParam().args);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, StartupErrorXml("Error 1006: Profile " + dir.Path() + "\\" + GetParam().profile +
                                   " missing..."));
}

INSTANTIATE_TEST_SUITE_P(SensorProcess, HelpOrVersionAmongOtherArguments,
                         ::testing::Values(THelpAmongOthersCase{{"--help", "Group=0"}, "--help"},
                                           THelpAmongOthersCase{{"--version", ""}, "--version"},
                                           THelpAmongOthersCase{{"P.Prf", "--help"}, "P.Prf"},
                                           THelpAmongOthersCase{{"--HELP"}, "--HELP"},
                                           THelpAmongOthersCase{{"-h"}, "-h"},
                                           THelpAmongOthersCase{{" --version"}, " --version"}));

TEST(SensorProcess, StartDirectoryWithoutTheSensorIsRefused) {
  // The install-root file lies below the drive root fixed at build time; on a test machine it
  // does not exist, so the search ends with error 1002: in XML with exit code 0 for PRTG's own
  // flavours, whatever Output= says, and UNKNOWN with exit code 3 in the plugin flavour, which
  // no server may take for OK.
  SensorDir dir;
  std::filesystem::remove(dir.Path() + "/szl-sensor");
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  if (std::filesystem::exists(SZL_DRIVE_ROOT "/c/Prtg_Path.Txt"))
    GTEST_SKIP() << "this machine has an install-root file";
  const std::string error = "Error 1002: File \"C:\\Prtg_Path.Txt\" not found";
  struct TCase {
    std::string flavour;
    int exit_code;
    std::string out;
  };
  for (const TCase& c : std::vector<TCase>{{"Output=ConText", 0, StartupErrorXml(error)},
                                           {"Output=Statistic", 0, StartupErrorXml(error)},
                                           {"Output=Nagios", 3, PluginUnknown(error)}}) {
    ProcessResult r = RunProcess({BuiltProgram("src/szl-sensor"), "P.Prf", c.flavour},
                                 {.working_dir = dir.Path()});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.flavour;
    EXPECT_EQ(r.out, c.out) << c.flavour;
  }
}

// Started in a directory whose name holds a backslash, "bs\dir" beside the directory "bs/dir",
// each with the sensor and a profile of the same name: the start directory is refused, so the
// search ends with error 1002, and neither profile is read nor a trace file written in either.
TEST(SensorProcess, StartDirectoryWithABackslashInItsNameLeadsNowhereElse) {
  SensorDir dir;
  const std::string sensor = BuiltProgram("src/szl-sensor");
  for (const std::string sub : {"/bs\\dir", "/bs/dir"}) {
    std::filesystem::create_directories(dir.Path() + sub);
    std::filesystem::create_symlink(sensor, dir.Path() + sub + "/szl-sensor");
    dir.WriteFile(sub.substr(1) + "/P.Prf", S7Profile("localhost"));
  }
  ProcessResult r = RunProcess({sensor, "P.Prf", "Output=ConText", "Profiler.Prf"},
                               {.working_dir = dir.Path() + "/bs\\dir"});
  EXPECT_FALSE(dir.Exists("bs/dir/Profiler.Trc"));
  EXPECT_FALSE(dir.Exists("bs\\dir/Profiler.Trc"));
  if (std::filesystem::exists(SZL_DRIVE_ROOT "/c/Prtg_Path.Txt"))
    GTEST_SKIP() << "this machine has an install-root file";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, StartupErrorXml("Error 1002: File \"C:\\Prtg_Path.Txt\" not found"));
}

// The install-root file as the sensor reads it, by a sensor whose drive root is the folder
// "drives" of the directory it is started in, which does not hold the sensor. C:\monitor holds
// victim.txt, and its folder Custom Sensors\ExeXml the sensor with a profile that lacks its slot:
// a run that reaches that profile ends in error 1007.
struct TInstallRootFileCase {
  const char* name;
  std::string content;
  std::string error;
};

void PrintTo(const TInstallRootFileCase& c, std::ostream* os) { *os << c.name; }

class InstallRootFile : public ::testing::TestWithParam<TInstallRootFileCase> {};

TEST_P(InstallRootFile, NamesTheBaseDirectoryOrNoneAndReachesNoOtherFile) {
  SensorDir dir;
  fs::remove(dir.File("szl-sensor"));
  const std::string sensor = BuiltProgram("tests/own-drives/szl-sensor");
  const fs::path monitor = dir.File("drives/c/monitor");
  const fs::path base = monitor / "Custom Sensors/ExeXml";
  fs::create_directories(base);
  fs::create_symlink(sensor, base / "szl-sensor");
  dir.WriteFile("drives/c/monitor/Custom Sensors/ExeXml/P.Prf",
                "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n");
  dir.WriteFile("drives/c/monitor/victim.txt", "keep\n");
  dir.WriteFile("drives/c/Prtg_Path.Txt", GetParam().content);

  ProcessResult r = RunProcess({sensor, "P.Prf", "Profiler.Prf"}, {.working_dir = dir.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, StartupErrorXml(GetParam().error));
  EXPECT_EQ(dir.ReadFile("drives/c/monitor/victim.txt"), "keep\n");
  const bool reached = GetParam().error.rfind("Error 1007", 0) == 0;
  EXPECT_EQ(fs::exists(base / "Profiler.Trc"), reached) << "a run that reads the profile has "
                                                           "created its trace file, no other has";
}

const std::string kMegabyteLine(1 << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    SensorProcess, InstallRootFile,
    ::testing::Values(
        // The system would take the line only up to its NUL: victim.txt, which a run that took
        // it for the base directory would read as the profile and empty as the trace.
        TInstallRootFileCase{"Nul", std::string("C:\\monitor\\victim.txt\0\r\n", 24),
                             "Error 1004: Invalid Starting-Path -"},
        TInstallRootFileCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "C:\\monitor\r\n",
                             "Error 1007: Profile Parameters invalid..."},
        TInstallRootFileCase{"LongFileCutToItsTail", kMegabyteLine + "\r\nC:\\monitor\r\n",
                             "Error 1007: Profile Parameters invalid..."},
        TInstallRootFileCase{"LastLineLongerThanTheTail", "C:\\monitor\r\n" + kMegabyteLine,
                             "Error 1004: Invalid Starting-Path -"}),
    ParamName());

}  // namespace
}  // namespace szl::test
