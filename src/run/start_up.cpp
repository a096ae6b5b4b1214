#include "run/start_up.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "base/integer_text.h"
#include "base/texts.h"
#include "output/monitor_output.h"
#include "output/output_flavours.h"
#include "platform/fault.h"
#include "platform/text_reader.h"
#include "plc/run_deadline.h"

namespace szl {
namespace {

constexpr const char* kInstallRootFile = "C:\\Prtg_Path.Txt";
// Of a longer install-root file only its last bytes are read, so that it costs the run bounded
// memory and time whatever its size; no install root is nearly that long.
constexpr size_t kInstallRootFileTail = 64 * 1024;
constexpr int kArgumentsLookedAt = 5;
constexpr int kTraceFailedPauseMs = 1000;
// The longest run a server may ask for: PRTG's longest sensor time-out, 15 minutes.
constexpr int32_t kLongestRunTimeS = 900;

constexpr std::array<const char*, 6> kBaseDirCandidates = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

std::string JoinParams(const std::vector<std::string>& args) {
  std::string params;
  for (size_t i = 0; i < args.size() && i < kArgumentsLookedAt; ++i) {
    if (args[i].empty()) continue;
    params = Trim(params + " " + args[i]);
  }
  return params;
}

// The text after the first `token` in the parameter string, up to the first blank among its
// next kCopyLimit characters; nothing when the token is absent.
std::optional<std::string> TokenValue(const std::string& params, std::string_view token) {
  size_t at = params.find(token);
  if (at == std::string::npos) return std::nullopt;
  std::string value = params.substr(at + token.size(), kCopyLimit);
  return value.substr(0, value.find(' '));
}

// The last line of the install-root file, without the blanks and tabs at its end, which Windows
// drops from a path too; the start directory when the file holds no line. None when the file is
// longer than the part read and its last line begins before that part: a line that long names
// no folder.
std::optional<std::string> ReadInstallRootLine(RunSettings& settings) {
  std::unique_ptr<TByteSource> file = settings.System.OpenRead(kInstallRootFile);
  const bool cut = file->SkipToLast(kInstallRootFileTail);
  TTextReader reader(std::move(file));
  std::string line;
  std::string last = settings.StartDir;
  size_t lines = 0;
  while (reader.ReadLine(line)) {
    last = line;
    ++lines;
  }
  // The first line of the part read may have begun before it.
  if (cut && lines < 2) return std::nullopt;
  last.erase(last.find_last_not_of(" \t") + 1);
  return last;
}

// Finds the base directory under the install root; false after reporting why not.
bool FindBaseDirUnderInstallRoot(RunSettings& settings) {
  if (!settings.System.FileExists(kInstallRootFile)) {
    ReportStartupError(settings, "Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
    return false;
  }
  std::optional<std::string> root = ReadInstallRootLine(settings);
  if (root && root->find(':') == std::string::npos) {
    ReportStartupError(settings, "Error 1003: Invalid Path within Prtg_Path.Txt found");
    return false;
  }
  // A line that names no file names no folder either: nothing below it is tried.
  if (root && CanNameFile(*root)) {
    if (root->back() != '\\') *root += '\\';
    for (const char* candidate : kBaseDirCandidates) {
      if (IsBaseDir(settings, *root + candidate)) {
        settings.BaseDir = *root + candidate;
        return true;
      }
    }
  }
  ReportStartupError(settings, "Error 1004: Invalid Starting-Path - ");
  return false;
}

// The start directory when the sensor is installed there, else a folder under the install
// root; false after reporting why not.
bool FindBaseDir(RunSettings& settings, bool started_in_base_dir) {
  if (started_in_base_dir) {
    settings.BaseDir = settings.StartDir;
    return true;
  }
  return FindBaseDirUnderInstallRoot(settings);
}

void ReadGroup(RunSettings& settings) {
  if (auto text = TokenValue(settings.Params, "Group=")) settings.Group = IntegerOfText(*text);
}

// The run's time in whole seconds, found as the group is. A value the run cannot keep to is a
// fault, as a group that is no integer is: the server's own configuration is wrong, and a run
// that guessed a time could outlast the server's time-out.
void ReadRunTime(RunSettings& settings) {
  auto text = TokenValue(settings.Params, "Timeout=");
  if (!text) return;
  const std::optional<int32_t> seconds = TryIntegerOfText(*text);
  if (!seconds || *seconds < 1 || *seconds > kLongestRunTimeS)
    throw TFault("\"Timeout=" + *text + "\" is not a run time of 1 to " +
                 std::to_string(kLongestRunTimeS) + " seconds");
  settings.RunTimeMs = *seconds * 1000;
}

// Creates the trace file when the parameters ask for tracing; false after it could not be
// created.
bool OpenTraceFileWhenAsked(RunSettings& settings) {
  if (settings.Params.find("Profiler.Prf") == std::string::npos) return true;
  settings.TraceFile = settings.System.CreateText(settings.BaseDir + "\\Profiler" + ".Trc");
  if (!settings.TraceFile) {
    ReportTraceFileFailed(settings);
    // The pause too ends by the run's deadline.
    settings.Stdout.FlushAndPause(std::min(kTraceFailedPauseMs, RunTimeLeft(settings)));
    return false;
  }
  return true;
}

}  // namespace

bool IsBaseDir(RunSettings& settings, const std::string& dir) {
  const bool ends_with_separator = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
  return settings.System.FileExists(dir + (ends_with_separator ? "" : "\\") +
                                    settings.System.ProgramFileName());
}

bool StartUp(RunSettings& settings) {
  settings.StartDir = settings.System.CurrentDir();

  const std::vector<std::string> args = settings.System.Arguments();
  settings.Params = JoinParams(args);
  // A start directory that no path text names (empty) never holds the sensor: the search goes on
  // under the install root, and never in another directory that the text would name.
  const bool started_in_base_dir =
      !settings.StartDir.empty() && IsBaseDir(settings, settings.StartDir);
  // Chosen before the base directory is sought: the errors of the search are in the flavour too.
  settings.Flavour =
      ChooseOutputFlavour(TokenValue(settings.Params, "Output="), started_in_base_dir);

  if (!FindBaseDir(settings, started_in_base_dir)) return false;

  settings.ProfilePath = settings.BaseDir + "\\" + (args.empty() ? std::string() : args[0]);
  if (!settings.System.FileExists(settings.ProfilePath)) {
    ReportStartupError(settings, "Error 1006: Profile " + settings.ProfilePath + " missing...");
    return false;
  }
  ReadGroup(settings);
  ReadRunTime(settings);
  return OpenTraceFileWhenAsked(settings);
}

}  // namespace szl
