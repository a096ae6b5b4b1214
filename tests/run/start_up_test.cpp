// Start-up over the in-memory platform: the parameter string, the base-directory search, the
// group, the flavour and the trace switch.
#include "run/start_up.h"

#include <gtest/gtest.h>

#include "support/run_fixture.h"

namespace szl::test {
namespace {

const std::string kStart = "D:\\Sensors";
const std::string kInstallFile = "C:\\Prtg_Path.Txt";
const std::string kErr1002 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1002: File \"C:\\Prtg_Path.Txt\" not "
    "found</Text>\r\n\r\n</Prtg>\r\n";
const std::string kErr1003 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1003: Invalid Path within Prtg_Path.Txt "
    "found</Text>\r\n\r\n</Prtg>\r\n";
const std::string kErr1004 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1004: Invalid Starting-Path -</Text>\r\n\r\n"
    "</Prtg>\r\n";

class StartUpTest : public RunFixture {
 protected:
  // Installed in the start directory, with the profile that the first argument names.
  void Installed(std::vector<std::string> args) {
    sys.args = std::move(args);
    sys.InstallIn(kStart);
    sys.files[kStart + "\\" + sys.args[0]] = "";
  }
};

TEST_F(StartUpTest, JoinsArgumentsOneToFive) {
  struct TCase {
    std::vector<std::string> args;
    std::string params;
  };
  for (const auto& c : std::vector<TCase>{
           {{"P.Prf", "Group=17", "x"}, "P.Prf Group=17 x"},
           {{"P.Prf", "a ", " b"}, "P.Prf a  b"},
           {{"  P.Prf", "", "b  "}, "P.Prf b"},
           {{"P.Prf", "   ", "c"}, "P.Prf c"},
           {{"P.Prf", "2", "3", "4", "5", "Group=3"}, "P.Prf 2 3 4 5"},
           {{"P.Prf", "with inner  blanks"}, "P.Prf with inner  blanks"},
       }) {
    RunSettings run(sys);
    Installed(c.args);
    ASSERT_TRUE(StartUp(run));
    EXPECT_EQ(run.Params, c.params);
  }
}

TEST_F(StartUpTest, ReadsTheGroup) {
  struct TCase {
    std::vector<std::string> args;
    int32_t group;
  };
  for (const auto& c : std::vector<TCase>{
           {{"P.Prf"}, 0},
           {{"P.Prf", "Group=17"}, 17},
           {{"P.Prf", "Group=$11"}, 17},
           {{"P.Prf", "Group=-1"}, -1},
           {{"P.Prf", "group=5"}, 0},
           {{"P.Prf", "MyGroup=5"}, 5},
           {{"P.Prf", "Group=2", "Group=3"}, 2},
           {{"P.Prf", "2", "3", "4", "5", "Group=3"}, 0},
           {{"P.Prf", "Group=4 trailing"}, 4},
       }) {
    RunSettings run(sys);
    Installed(c.args);
    ASSERT_TRUE(StartUp(run));
    EXPECT_EQ(run.Group, c.group) << c.args.back();
  }
}

TEST_F(StartUpTest, GroupThatIsNoIntegerIsAFaultBeforeAnythingIsWritten) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"P.Prf", "Group=12abc", "Profiler.Prf"},
        {"P.Prf", "Group=", "Profiler.Prf"},
        {"P.Prf", "Group=" + std::string(100, '1')}}) {
    Installed(args);
    RunSettings run(sys);
    EXPECT_THROW(StartUp(run), TFault) << args[1];
    EXPECT_EQ(sys.Out(), "");
    EXPECT_FALSE(sys.files.count(kStart + "\\Profiler.Trc"));
    EXPECT_FALSE(run.TraceFile);
  }
}

TEST_F(StartUpTest, TracingStartsOnProfilerPrfAnywhereWithCase) {
  struct TCase {
    std::vector<std::string> args;
    bool on;
  };
  for (const auto& c : std::vector<TCase>{
           {{"P.Prf", "Profiler.Prf"}, true},
           {{"P.Prf", "Group=0", "xProfiler.Prfx"}, true},
           {{"P.Prf", "profiler.prf"}, false},
           {{"P.Prf"}, false},
       }) {
    sys.files.erase(kStart + "\\Profiler.Trc");
    RunSettings run(sys);
    Installed(c.args);
    ASSERT_TRUE(StartUp(run));
    EXPECT_EQ(run.TraceFile != nullptr, c.on);
    EXPECT_EQ(sys.files.count(kStart + "\\Profiler.Trc") > 0, c.on);
  }
}

TEST_F(StartUpTest, ExistingTraceFileIsEmptied) {
  Installed({"P.Prf", "Profiler.Prf"});
  sys.files[kStart + "\\Profiler.Trc"] = "old run\r\n";
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(sys.files[kStart + "\\Profiler.Trc"], "");
}

TEST_F(StartUpTest, TraceFileThatCannotBeCreatedEndsTheRunAfterASecond) {
  Installed({"P.Prf", "Output=ConText", "Profiler.Prf"});
  sys.uncreatable.insert(kStart + "\\Profiler.Trc");
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.Out(), "* Trace-File failed...\r\n");
  EXPECT_EQ(sys.pauses, std::vector<int>{1000});
  EXPECT_FALSE(settings.TraceFile);
}

TEST_F(StartUpTest, FlavourComesFromOutputTokenInTheStartDirectory) {
  struct TCase {
    std::string arg;
    TOutputFlavour flavour;
  };
  for (const auto& c : std::vector<TCase>{{"Output=Statistic", ofStatistic},
                                          {"Output=ConText", ofConText},
                                          {"Output=Xml", ofXml},
                                          {"Output=context", ofXml},
                                          {"Output=StatisticX", ofXml},
                                          {"x", ofXml}}) {
    RunSettings run(sys);
    Installed({"P.Prf", c.arg});
    ASSERT_TRUE(StartUp(run));
    EXPECT_EQ(run.Flavour, c.flavour) << c.arg;
  }
}

TEST_F(StartUpTest, MissingProfileIsError1006InTheRunsFlavour) {
  sys.InstallIn(kStart);
  sys.args = {"Nope.Prf", "Output=Statistic"};
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.Out(), "Error 1006: Profile D:\\Sensors\\Nope.Prf missing...\r\n");

  sys.Out().clear();
  RunSettings no_argument(sys);
  sys.args = {};
  EXPECT_FALSE(StartUp(no_argument));
  EXPECT_EQ(sys.Out(),
            "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1006: Profile D:\\Sensors\\ "
            "missing...</Text>\r\n\r\n</Prtg>\r\n");
}

TEST_F(StartUpTest, StartDirectoryIsTheBaseDirectoryWhenTheSensorIsInstalledThere) {
  Installed({"P.Prf"});
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, kStart);
  EXPECT_EQ(settings.ProfilePath, "D:\\Sensors\\P.Prf");
  EXPECT_TRUE(sys.opened.empty()) << "the install-root file is not read";
}

TEST_F(StartUpTest, DirectoryOfTheProgramsNameIsNoInstallation) {
  // IsBaseDir asks for a file; the in-memory platform has no directories, so a missing file
  // stands for a directory of that name here.
  EXPECT_FALSE(IsBaseDir(settings, kStart));
  sys.InstallIn(kStart);
  EXPECT_TRUE(IsBaseDir(settings, kStart));
  sys.InstallIn("E:");
  EXPECT_TRUE(IsBaseDir(settings, "E:\\")) << "a drive's root keeps its one backslash";
}

// A start directory that no path text names comes as the empty text: it is never the base
// directory, not even where the sensor sits in the root or the current drive's root, and it
// stands for no install root either.
TEST_F(StartUpTest, StartDirectoryThatNoTextNamesIsNeverTheBaseDirectory) {
  sys.args = {"P.Prf"};
  sys.current_dir = "";
  for (const std::string dir : {"", "\\", "D:", "D:\\"}) {
    sys.InstallIn(dir);
    sys.files[dir + "\\P.Prf"] = "";
  }
  sys.files[kInstallFile] = "";
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.Out(), kErr1003);
}

class InstallRoot : public StartUpTest {
 protected:
  void SetUp() override {
    sys.args = {"P.Prf", "Output=ConText"};  // the flavour is XML all the same
  }
  void Candidate(const std::string& dir) {
    sys.InstallIn(dir);
    sys.files[dir + "\\P.Prf"] = "";
  }
};

TEST_F(InstallRoot, LastLineCountsAndCandidatesAreTriedInOrder) {
  sys.files[kInstallFile] = "D:\\Old\r\nE:\\\r\n";
  Candidate("E:\\Custom Sensors\\ExeXml");
  Candidate("E:\\Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml");
  Candidate("D:\\Old\\PRTG Network Monitor\\Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, "E:\\Custom Sensors\\ExeXml");
  EXPECT_EQ(settings.ProfilePath, "E:\\Custom Sensors\\ExeXml\\P.Prf");
  EXPECT_EQ(settings.Flavour, ofXml);
}

TEST_F(InstallRoot, EachCandidateUnderARootWithoutBackslash) {
  const std::vector<std::string> subs = {
      "PRTG Network Monitor\\Custom Sensors\\ExeXml",
      "Custom Sensors\\ExeXml",
      "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
      "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
      "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
      "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
  };
  for (const auto& sub : subs) {
    MemoryPlatform fresh;
    fresh.args = {"P.Prf"};
    fresh.files[kInstallFile] = "D:\\PRTG";
    fresh.InstallIn("D:\\PRTG\\" + sub);
    fresh.files["D:\\PRTG\\" + sub + "\\P.Prf"] = "";
    RunSettings run(fresh);
    ASSERT_TRUE(StartUp(run)) << sub;
    EXPECT_EQ(run.BaseDir, "D:\\PRTG\\" + sub);
  }
}

TEST_F(InstallRoot, ErrorsOfTheInstallRootFile) {
  struct TCase {
    std::optional<std::string> content;
    std::string expected;
  };
  for (const auto& c : std::vector<TCase>{
           {std::nullopt, kErr1002},
           {"\\\\server\\share\r\n", kErr1003},
           {"E:\\\r\n\r\n", kErr1003},
           {"E:\\", kErr1004},
       }) {
    MemoryPlatform fresh;
    fresh.args = {"P.Prf", "Output=Statistic"};
    if (c.content) fresh.files[kInstallFile] = *c.content;
    RunSettings run(fresh);
    EXPECT_FALSE(StartUp(run));
    EXPECT_EQ(fresh.Out(), c.expected) << (c.content ? *c.content : "no file");
  }
}

TEST_F(InstallRoot, FileWithoutLinesStandsForTheStartDirectory) {
  sys.current_dir = "F:\\Probe";
  sys.files[kInstallFile] = "";
  Candidate("F:\\Probe\\Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, "F:\\Probe\\Custom Sensors\\ExeXml");

  MemoryPlatform ctrl_z;
  ctrl_z.args = {"P.Prf"};
  ctrl_z.current_dir = "F:\\Probe";
  ctrl_z.files[kInstallFile] =
      "\x1A"
      "E:\\";
  ctrl_z.InstallIn("F:\\Probe\\Custom Sensors\\ExeXml");
  ctrl_z.files["F:\\Probe\\Custom Sensors\\ExeXml\\P.Prf"] = "";
  RunSettings run(ctrl_z);
  ASSERT_TRUE(StartUp(run));
  EXPECT_EQ(run.BaseDir, "F:\\Probe\\Custom Sensors\\ExeXml") << "Ctrl-Z ends the file";
}

TEST_F(InstallRoot, UnreadableFileIsAFault) {
  sys.files[kInstallFile] = "E:\\";
  sys.unreadable.insert(kInstallFile);
  EXPECT_THROW(StartUp(settings), TFault);
  EXPECT_EQ(sys.Out(), "");
}

}  // namespace
}  // namespace szl::test
