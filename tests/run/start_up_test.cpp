// Start-up over the in-memory platform: the parameter string, the base-directory search, the
// group, the flavour and the trace switch.
#include "run/start_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "output/monitor_output.h"
#include "plc/run_deadline.h"
#include "support/expected_output.h"
#include "support/run_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

const std::string kStart = "D:\\Sensors";
const std::string kInstallFile = "C:\\Prtg_Path.Txt";
const std::string kErr1002 = "Error 1002: File \"C:\\Prtg_Path.Txt\" not found";
const std::string kErr1003 = "Error 1003: Invalid Path within Prtg_Path.Txt found";
const std::string kErr1004 = "Error 1004: Invalid Starting-Path -";

using TArgs = std::vector<std::string>;

class StartUpTest : public RunFixture {
 protected:
  // Installed in the start directory, with the profile that the first argument names.
  void Installed(std::vector<std::string> args) {
    sys.args = std::move(args);
    sys.InstallIn(kStart);
    sys.files[kStart + "\\" + sys.args[0]] = "";
  }
};

// A case of a table: the command line and what start-up makes of it.
template <typename TResult>
struct TArgsCase {
  TArgs args;
  TResult result;
};

template <typename TResult>
void PrintTo(const TArgsCase<TResult>& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.args);
}

template <typename TResult>
class StartUpCase : public StartUpTest, public ::testing::WithParamInterface<TArgsCase<TResult>> {
 protected:
  // Starts up installed, with the case's command line; true when the run goes on.
  bool StartInstalled() {
    Installed(this->GetParam().args);
    return StartUp(settings);
  }
};

using Params = StartUpCase<std::string>;

TEST_P(Params, JoinArgumentsOneToFive) {
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(settings.Params, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpTest, Params,
    ::testing::Values(
        TArgsCase<std::string>{{"P.Prf", "Group=17", "x"}, "P.Prf Group=17 x"},
        TArgsCase<std::string>{{"P.Prf", "a ", " b"}, "P.Prf a  b"},
        TArgsCase<std::string>{{"  P.Prf", "", "b  "}, "P.Prf b"},
        TArgsCase<std::string>{{"P.Prf", "   ", "c"}, "P.Prf c"},
        TArgsCase<std::string>{{"P.Prf", "2", "3", "4", "5", "Group=3"}, "P.Prf 2 3 4 5"},
        TArgsCase<std::string>{{"P.Prf", "with inner  blanks"}, "P.Prf with inner  blanks"}));

using Group = StartUpCase<int32_t>;

TEST_P(Group, IsReadFromTheParameters) {
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(settings.Group, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(StartUpTest, Group,
                         ::testing::Values(TArgsCase<int32_t>{{"P.Prf"}, 0},
                                           TArgsCase<int32_t>{{"P.Prf", "Group=17"}, 17},
                                           TArgsCase<int32_t>{{"P.Prf", "Group=$11"}, 17},
                                           TArgsCase<int32_t>{{"P.Prf", "Group=-1"}, -1},
                                           TArgsCase<int32_t>{{"P.Prf", "group=5"}, 0},
                                           TArgsCase<int32_t>{{"P.Prf", "MyGroup=5"}, 5},
                                           TArgsCase<int32_t>{{"P.Prf", "Group=2", "Group=3"}, 2},
                                           TArgsCase<int32_t>{
                                               {"P.Prf", "2", "3", "4", "5", "Group=3"}, 0},
                                           TArgsCase<int32_t>{{"P.Prf", "Group=4 trailing"}, 4}));

class GroupThatIsNoInteger : public StartUpTest, public ::testing::WithParamInterface<TArgs> {};

TEST_P(GroupThatIsNoInteger, IsAFaultBeforeAnythingIsWritten) {
  Installed(GetParam());
  EXPECT_THROW(StartUp(settings), TFault);
  EXPECT_EQ(sys.FlushOut(), "");
  EXPECT_FALSE(sys.files.count(kStart + "\\Profiler.Trc"));
  EXPECT_FALSE(settings.TraceFile);
}

INSTANTIATE_TEST_SUITE_P(StartUpTest, GroupThatIsNoInteger,
                         ::testing::Values(TArgs{"P.Prf", "Group=12abc", "Profiler.Prf"},
                                           TArgs{"P.Prf", "Group=", "Profiler.Prf"},
                                           TArgs{"P.Prf", "Group=" + std::string(100, '1')}));

// The run's time in milliseconds, found as the group is.
using RunTime = StartUpCase<int32_t>;

TEST_P(RunTime, IsReadFromTheParameters) {
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(settings.RunTimeMs, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpTest, RunTime,
    ::testing::Values(TArgsCase<int32_t>{{"P.Prf", "Group=0"}, 45000},
                      TArgsCase<int32_t>{{"P.Prf", "Timeout=1"}, 1000},
                      TArgsCase<int32_t>{{"P.Prf", "Timeout=900", "Group=3"}, 900000},
                      TArgsCase<int32_t>{{"P.Prf", "Timeout=$3C"}, 60000},
                      TArgsCase<int32_t>{{"P.Prf", "timeout=5"}, 45000},
                      TArgsCase<int32_t>{{"P.Prf", "Timeout=8", "Timeout=0"}, 8000},
                      TArgsCase<int32_t>{{"P.Prf", "2", "3", "4", "5", "Timeout=0"}, 45000}));

// A time the run cannot keep to ends it as a group that is no integer does.
class RunTimeOutOfRange : public StartUpTest, public ::testing::WithParamInterface<TArgs> {};

TEST_P(RunTimeOutOfRange, IsAFaultBeforeAnythingIsWritten) {
  Installed(GetParam());
  try {
    StartUp(settings);
    ADD_FAILURE() << "no fault";
  } catch (const TFault& fault) {
    EXPECT_NE(std::string(fault.what()).find("is not a run time of 1 to 900 seconds"),
              std::string::npos)
        << fault.what();
  }
  EXPECT_EQ(sys.FlushOut(), "");
  EXPECT_FALSE(sys.files.count(kStart + "\\Profiler.Trc"));
  EXPECT_EQ(settings.RunTimeMs, 45000);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpTest, RunTimeOutOfRange,
    ::testing::Values(TArgs{"P.Prf", "Timeout=0", "Profiler.Prf"}, TArgs{"P.Prf", "Timeout=901"},
                      TArgs{"P.Prf", "Timeout=-5"}, TArgs{"P.Prf", "Timeout=", "Profiler.Prf"},
                      TArgs{"P.Prf", "Timeout=2.5"}, TArgs{"P.Prf", "Timeout=99999999999"}));

// The trace file's pause ends by the run's deadline as well.
TEST_F(StartUpTest, TraceFilesPauseIsCutToTheRunsTime) {
  Installed({"P.Prf", "Timeout=1", "Profiler.Prf"});
  sys.uncreatable.insert(kStart + "\\Profiler.Trc");
  sys.elapsed_ms = 300;
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.FlushOut(), TraceFileFailedOutput());
  EXPECT_EQ(sys.pauses, std::vector<int>{1000 - kRunEndReserveMs - 300});
}

using Tracing = StartUpCase<bool>;

TEST_P(Tracing, StartsOnProfilerPrfAnywhereWithCase) {
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(settings.TraceFile != nullptr, GetParam().result);
  EXPECT_EQ(sys.files.count(kStart + "\\Profiler.Trc") > 0, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(StartUpTest, Tracing,
                         ::testing::Values(TArgsCase<bool>{{"P.Prf", "Profiler.Prf"}, true},
                                           TArgsCase<bool>{{"P.Prf", "Group=0", "xProfiler.Prfx"},
                                                           true},
                                           TArgsCase<bool>{{"P.Prf", "profiler.prf"}, false},
                                           TArgsCase<bool>{{"P.Prf"}, false}));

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
  EXPECT_EQ(sys.FlushOut(), TraceFileFailedOutput());
  EXPECT_EQ(sys.pauses, std::vector<int>{1000});
  EXPECT_FALSE(settings.TraceFile);
}

using Flavour = StartUpCase<std::string>;

TEST_P(Flavour, ComesFromOutputTokenInTheStartDirectory) {
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(settings.Flavour->Name(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpTest, Flavour,
    ::testing::Values(TArgsCase<std::string>{{"P.Prf", "Output=Statistic"}, "Statistic"},
                      TArgsCase<std::string>{{"P.Prf", "Output=ConText"}, "ConText"},
                      TArgsCase<std::string>{{"P.Prf", "x Output=Nagios"}, "Nagios"},
                      TArgsCase<std::string>{{"P.Prf", "Output=nagios"}, "XML"},
                      TArgsCase<std::string>{{"P.Prf", "Output=Xml"}, "XML"},
                      TArgsCase<std::string>{{"P.Prf", "Output=context"}, "XML"},
                      TArgsCase<std::string>{{"P.Prf", "Output=StatisticX"}, "XML"},
                      TArgsCase<std::string>{{"P.Prf", "x"}, "XML"}));

TEST_F(StartUpTest, MissingProfileIsError1006InTheRunsFlavour) {
  sys.InstallIn(kStart);
  sys.args = {"Nope.Prf", "Output=Statistic"};
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.FlushOut(),
            StartupErrorLine("Error 1006: Profile D:\\Sensors\\Nope.Prf missing..."));
}

TEST_F(StartUpTest, NoArgumentIsError1006ForTheBaseDirectory) {
  sys.InstallIn(kStart);
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.FlushOut(), StartupErrorXml("Error 1006: Profile D:\\Sensors\\ missing..."));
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
  EXPECT_EQ(sys.FlushOut(), StartupErrorXml(kErr1003));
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
  EXPECT_EQ(settings.Flavour->Name(), "XML");
}

class CandidateDir : public InstallRoot, public ::testing::WithParamInterface<std::string> {};

TEST_P(CandidateDir, IsFoundUnderARootWithoutBackslash) {
  const std::string& sub = GetParam();
  sys.args = {"P.Prf"};
  sys.files[kInstallFile] = "D:\\PRTG";
  sys.InstallIn("D:\\PRTG\\" + sub);
  sys.files["D:\\PRTG\\" + sub + "\\P.Prf"] = "";
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, "D:\\PRTG\\" + sub);
}

INSTANTIATE_TEST_SUITE_P(
    InstallRoot, CandidateDir,
    ::testing::Values("PRTG Network Monitor\\Custom Sensors\\ExeXml", "Custom Sensors\\ExeXml",
                      "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
                      "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
                      "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
                      "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml"));

struct TInstallRootCase {
  const char* name;
  std::optional<std::string> content;  // of the install-root file; none: no such file
  std::string error;
};

void PrintTo(const TInstallRootCase& c, std::ostream* os) { *os << c.name; }

class InstallRootError : public InstallRoot,
                         public ::testing::WithParamInterface<TInstallRootCase> {};

TEST_P(InstallRootError, EndsTheRunInXml) {
  sys.args = {"P.Prf", "Output=Statistic"};
  if (GetParam().content) sys.files[kInstallFile] = *GetParam().content;
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.FlushOut(), StartupErrorXml(GetParam().error));
}

// A monitoring-plugin server never reads XML: the plugin flavour's start-up errors under the
// install root are UNKNOWN answers, and a base directory found there answers in the plugin
// format too.
TEST_F(InstallRoot, PluginFlavourAnswersInItsOwnFormatWhereverItStarts) {
  sys.args = {"P.Prf", "Output=Nagios"};
  for (const auto& [content, error] :
       std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, kErr1002}, {"\\\\server\\share", kErr1003}, {"E:\\", kErr1004}}) {
    if (content) sys.files[kInstallFile] = *content;
    settings.Flavour.reset();
    EXPECT_FALSE(StartUp(settings));
    FinishOutput(settings);
    EXPECT_EQ(sys.FlushOut(), PluginUnknown(error));
    EXPECT_EQ(OutputExitCode(settings), 3);
    sys.FlushOut().clear();
  }
  Candidate("E:\\Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.Flavour->Name(), "Nagios");
}

// Lines of 70,000 bytes, longer than the part of a long file that is read.
const std::string kLongLine(70'000, 'x');
const std::string kLongLineWithColon = "E:\\" + std::string(70'000, 'x');

INSTANTIATE_TEST_SUITE_P(
    InstallRoot, InstallRootError,
    ::testing::Values(TInstallRootCase{"NoFile", std::nullopt, kErr1002},
                      TInstallRootCase{"ShareWithoutDrive", "\\\\server\\share\r\n", kErr1003},
                      TInstallRootCase{"EmptyLastLine", "E:\\\r\n\r\n", kErr1003},
                      // Blanks after the path are dropped; a line of blanks alone is still empty.
                      TInstallRootCase{"OnlyBlanks", "E:\\\r\n \t \r\n", kErr1003},
                      // Saved as "Unicode": the last line is the NUL after the last LF.
                      TInstallRootCase{"Utf16",
                                       std::string("\xFF\xFE"
                                                   "E\0:\0\\\0\r\0\n\0",
                                                   12),
                                       kErr1003},
                      TInstallRootCase{"NoCandidate", "E:\\", kErr1004},
                      TInstallRootCase{"Nul", std::string("E:\\\0\r\n", 6), kErr1004},
                      // A last line that begins before the part read names no folder, with a ":"
                      // (as when read whole) or without.
                      TInstallRootCase{"LongLastLine", "E:\\\r\n" + kLongLine, kErr1004},
                      TInstallRootCase{"LongLastLineWithColon",
                                       "E:\\\r\n" + kLongLineWithColon + "\r\n", kErr1004},
                      // 65,537 bytes: one too many for the part read.
                      TInstallRootCase{"OneLineOneByteTooLong",
                                       "E:\\" + std::string(65'532, 'x') + "\r\n", kErr1004}),
    ParamName());

// A system call would take the line only up to its NUL: a file, which a run that went on would
// read as its profile and empty as its trace. Nothing below the line is tried.
TEST_F(InstallRoot, LineWithANulReachesNoOtherFile) {
  sys.args = {"P.Prf", "Profiler.Prf"};
  sys.files[kInstallFile] = std::string("C:\\monitor\\victim.txt\0\r\n", 24);
  sys.files["C:\\monitor\\victim.txt"] = "keep\n";
  const auto files_before = sys.files;
  EXPECT_FALSE(StartUp(settings));
  EXPECT_EQ(sys.FlushOut(), StartupErrorXml(kErr1004));
  EXPECT_EQ(sys.opened, std::vector<std::string>{kInstallFile});
  EXPECT_EQ(sys.files, files_before) << "a file was made or changed";
  EXPECT_FALSE(settings.TraceFile);
}

// The last line as the install root: the file as an editor saves it, and a file longer than the
// part that is read.
struct TInstallRootLineCase {
  const char* name;
  std::string content;
  std::string root;  // the install root that the content names, with its backslash
};

void PrintTo(const TInstallRootLineCase& c, std::ostream* os) { *os << c.name; }

class InstallRootLine : public InstallRoot,
                        public ::testing::WithParamInterface<TInstallRootLineCase> {};

TEST_P(InstallRootLine, NamesTheRoot) {
  sys.files[kInstallFile] = GetParam().content;
  Candidate(GetParam().root + "Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, GetParam().root + "Custom Sensors\\ExeXml");
}

INSTANTIATE_TEST_SUITE_P(
    InstallRoot, InstallRootLine,
    ::testing::Values(
        TInstallRootLineCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "E:\\Pr\xC3\xBC"
                             "f\r\n",
                             "E:\\Pr\xC3\xBC"
                             "f\\"},
        // Blanks and tabs after the path are dropped, as Windows drops them from a path.
        TInstallRootLineCase{"TrailingBlank",
                             "E:\\Pr\xC3\xBC"
                             "f \r\n",
                             "E:\\Pr\xC3\xBC"
                             "f\\"},
        TInstallRootLineCase{"TrailingTab", "E:\\\t", "E:\\"},
        TInstallRootLineCase{"BlanksAndTabBeforeCrLf", "E:\\PRTG \t \r\n", "E:\\PRTG\\"},
        TInstallRootLineCase{"LongFileCutToItsTail", kLongLine + "\r\nD:\\Old\r\nE:\\\r\n", "E:\\"},
        // A Ctrl-Z before the part read is not seen.
        TInstallRootLineCase{"CtrlZBeforeTheTail", "D:\\\r\n\x1A" + kLongLine + "\nE:\\", "E:\\"},
        // 65,536 bytes, read whole: its one line, which begins at the file's start, counts.
        TInstallRootLineCase{"LargestFileReadWhole", "E:\\" + std::string(65'531, 'x') + "\r\n",
                             "E:\\" + std::string(65'531, 'x') + "\\"}),
    ParamName());

TEST_F(InstallRoot, FileWithoutLinesStandsForTheStartDirectory) {
  sys.current_dir = "F:\\Probe";
  sys.files[kInstallFile] = "";
  Candidate("F:\\Probe\\Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, "F:\\Probe\\Custom Sensors\\ExeXml");
}

TEST_F(InstallRoot, CtrlZEndsTheFile) {
  sys.args = {"P.Prf"};
  sys.current_dir = "F:\\Probe";
  sys.files[kInstallFile] =
      "\x1A"
      "E:\\";
  Candidate("F:\\Probe\\Custom Sensors\\ExeXml");
  ASSERT_TRUE(StartUp(settings));
  EXPECT_EQ(settings.BaseDir, "F:\\Probe\\Custom Sensors\\ExeXml");
}

TEST_F(InstallRoot, UnreadableFileIsAFault) {
  sys.files[kInstallFile] = "E:\\";
  sys.unreadable.insert(kInstallFile);
  EXPECT_THROW(StartUp(settings), TFault);
  EXPECT_EQ(sys.FlushOut(), "");
}

}  // namespace
}  // namespace szl::test
