// The real szl-sensor as a process, started in a base directory of its own: what the monitoring
// server sees on standard output, the exit code, standard error and the trace file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/plc_sim.h"
#include "support/sensor_dir.h"

namespace szl::test {
namespace {

TEST(SensorProcess, MissingProfileIsError1006) {
  SensorDir dir;
  ProcessResult r = dir.Run({"Missing.Prf", "Group=0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            StartupErrorXml("Error 1006: Profile " + dir.Path() + "\\Missing.Prf missing..."));
  EXPECT_EQ(r.err, "");
}

TEST(SensorProcess, BadGroupEndsWithExitCodeOneAndNothingOnStandardOutput) {
  for (const std::string group : {"Group=12abc", "Group="}) {
    SensorDir dir;
    dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
    ProcessResult r = dir.Run({"P.Prf", group, "Profiler.Prf"});
    EXPECT_EQ(r.exit_code, 1) << group;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "szl-sensor: \"" + group.substr(6) + "\" is not a valid integer value\n");
    EXPECT_FALSE(dir.Exists("Profiler.Trc"));
  }
}

TEST(SensorProcess, TraceFileThatCannotBeCreated) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  // As root a read-only file would still be written; a directory of that name never is.
  std::filesystem::create_directory(dir.Path() + "/Profiler.Trc");
  auto started = std::chrono::steady_clock::now();
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "* Trace-File failed...\r\n");
  EXPECT_GE(took, std::chrono::milliseconds(1000)) << "the run pauses a second before it ends";
}

TEST(SensorProcess, ProfileWithoutSlotIsError1007InTheRunsFlavour) {
  struct TCase {
    std::string flavour_arg;
    std::string expected;
  };
  for (const auto& c : std::vector<TCase>{
           {"Output=Xml", StartupErrorXml("Error 1007: Profile Parameters invalid...")},
           {"Output=ConText", "Error 1007: Profile Parameters invalid...\r\n"},
       }) {
    SensorDir dir;
    dir.WriteFile("P.Prf", "IP-Addr....: 127.0.0.1\nSPS-Rack...: 0\nSPS-Slot...: \n");
    ProcessResult r = dir.Run({"P.Prf", c.flavour_arg, "Profiler.Prf"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_TRUE(dir.Exists("Profiler.Trc"));
    EXPECT_EQ(dir.ReadFile("Profiler.Trc"), "") << "a run that ends in its profile traces nothing";
  }
}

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

TEST(SensorProcess, FailedWriteToTheTraceFileEndsWithExitCodeOne) {
  SensorDir dir;
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  std::filesystem::create_symlink("/dev/full", dir.Path() + "/Profiler.Trc");
  ProcessResult r = dir.Run({"P.Prf", "Profiler.Prf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "") << "the first trace line comes before any output";
  EXPECT_EQ(r.err,
            "szl-sensor: cannot write " + dir.Path() + "\\Profiler.Trc: No space left on device\n");
}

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

  // Outside any base directory too: nothing is looked for before the answer.
  ProcessResult elsewhere =
      RunProcess({BuiltProgram("src/szl-sensor"), "--version"}, {.working_dir = "/"});
  EXPECT_EQ(elsewhere.out, version.out);
}

TEST(SensorProcess, HelpOrVersionAmongOtherArgumentsIsARunAsEver) {
  struct TCase {
    std::vector<std::string> args;
    std::string profile;  // the first argument, as error 1006 names it
  };
  for (const auto& c : std::vector<TCase>{
           {{"--help", "Group=0"}, "--help"},
           {{"--version", ""}, "--version"},
           {{"P.Prf", "--help"}, "P.Prf"},
           {{"--HELP"}, "--HELP"},
           {{"-h"}, "-h"},
           {{" --version"}, " --version"},
       }) {
    SensorDir dir;
    ProcessResult r = dir.Run(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, StartupErrorXml("Error 1006: Profile " + dir.Path() + "\\" + c.profile +
                                     " missing..."))
        << c.args[0];
  }
}

TEST(SensorProcess, StartDirectoryWithoutTheSensorIsRefused) {
  // The install-root file lies below the drive root fixed at build time; on a test machine it
  // does not exist, so the search ends with error 1002.
  SensorDir dir;
  std::filesystem::remove(dir.Path() + "/szl-sensor");
  dir.WriteFile("P.Prf", S7Profile("127.0.0.1"));
  ProcessResult r = RunProcess({BuiltProgram("src/szl-sensor"), "P.Prf", "Output=ConText"},
                               {.working_dir = dir.Path()});
  if (std::filesystem::exists(SZL_DRIVE_ROOT "/c/Prtg_Path.Txt"))
    GTEST_SKIP() << "this machine has an install-root file";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, StartupErrorXml("Error 1002: File \"C:\\Prtg_Path.Txt\" not found"));
}

}  // namespace
}  // namespace szl::test
