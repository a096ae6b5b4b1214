// StartUp over the in-memory platform with fuzzed arguments and a fuzzed "C:\Prtg_Path.Txt",
// compared with a reference run of the start-up rules: the parameter string, the base directory,
// the profile path, the group, the flavour, the trace switch and the exact output of each error.
//
// Input:
//   byte 0  bits 0-2: number of arguments (7 counts as 6); bit 3: the start directory holds the
//           program; bit 4: "C:\Prtg_Path.Txt" exists; bit 5: the profile exists; bit 6: the
//           trace file cannot be created; bit 7: reading "C:\Prtg_Path.Txt" fails
//   byte 1  bits 0-2: the base-directory candidate (0-5) that holds the program, 6 or 7: none;
//           bit 3: the start directory is "C:\" (a drive root)
//   then    the arguments, each ended by a NUL (as on a real command line, none holds a NUL)
//   then    the content of "C:\Prtg_Path.Txt", which may hold NUL bytes
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/integer_text.h"
#include "base/run_settings.h"
#include "output/exposition_text.h"
#include "output/json_text.h"
#include "output/monitor_output.h"
#include "output/plugin_text.h"
#include "output/xml_text.h"
#include "platform/fault.h"
#include "reference.h"
#include "run/start_up.h"
#include "support/expected_output.h"
#include "support/memory_platform.h"

namespace {

const std::string kInstallRootFile = "C:\\Prtg_Path.Txt";

constexpr std::array<std::string_view, 6> kCandidates = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

// Arguments 1 to 5, the empty ones skipped, the string trimmed after each one is added.
std::string ReferenceParams(const std::vector<std::string>& args) {
  std::string params;
  for (size_t i = 0; i < args.size() && i < 5; ++i)
    if (!args[i].empty()) params = szl::fuzz::ReferenceTrim(params + " " + args[i]);
  return params;
}

// What follows the first `token`, up to a blank, within 99 characters.
std::optional<std::string> ReferenceToken(const std::string& params, std::string_view token) {
  const size_t at = params.find(token);
  if (at == std::string::npos) return std::nullopt;
  const std::string tail = params.substr(at + token.size(), 99);
  return tail.substr(0, tail.find(' '));
}

// A text as it stands between the quotes of its JSON string or label value.
std::string Unquoted(const std::string& quoted) { return quoted.substr(1, quoted.size() - 2); }

// The document of a run that could not check the PLC, before its profile was read, in the
// Zabbix or the Prometheus flavour.
std::string UnknownDocument(const std::string& flavour, const std::vector<std::string>& args,
                            int32_t group, const std::string& seconds, const std::string& message) {
  if (flavour == "Zabbix") return szl::test::ZabbixUnknown(Unquoted(szl::JsonString(message)));
  const std::string labels =
      "plc=\"\",profile=" + szl::LabelValueText(args.empty() ? "" : args[0]) + ",group=\"" +
      std::to_string(group) + "\"";
  return szl::test::PrometheusRunLines(labels, false, seconds) +
         szl::test::PrometheusErrorLines(labels, Unquoted(szl::LabelValueText(message)));
}

bool IsDocumentFlavour(const std::string& flavour) {
  return flavour == "Zabbix" || flavour == "Prometheus";
}

std::string StartupErrorOutput(const std::string& flavour, const std::vector<std::string>& args,
                               const std::string& message) {
  // No time passes before a start-up error, and the group is not read yet.
  if (IsDocumentFlavour(flavour))
    return UnknownDocument(flavour, args, 0, "0.000", szl::fuzz::ReferenceTrim(message));
  // The plugin flavour's text rule is its own unit tests' to state, as XmlText's is.
  if (flavour == "Nagios")
    return szl::CutUtf8("SZL UNKNOWN - " + szl::PluginText(szl::fuzz::ReferenceTrim(message)),
                        1022) +
           "\n";
  if (flavour != "XML") return szl::test::StartupErrorLine(message);
  return szl::test::StartupErrorXml(szl::XmlText(szl::fuzz::ReferenceTrim(message)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t candidate = data[1] & 7;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<std::string> args;
  for (size_t n = std::min<size_t>(flags & 7, 6); n > 0; --n) {
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }

  szl::test::MemoryPlatform sys;
  sys.args = args;
  if (data[1] & 8) sys.current_dir = "C:\\";
  const std::string start = sys.current_dir;
  // A drive root already ends with its separator.
  if (flags & 8) sys.files[start + (start.back() == '\\' ? "" : "\\") + sys.program] = "MZ";
  if (flags & 16) sys.files[kInstallRootFile] = std::string(rest);
  if (flags & 128) sys.unreadable.insert(kInstallRootFile);

  // The reference run, which also lays out the directories that the flags ask for.
  const std::string params = ReferenceParams(args);
  std::string flavour = "XML";
  if (const auto output = ReferenceToken(params, "Output=")) {
    if (*output == "Statistic") flavour = "Statistic";
    if (*output == "ConText") flavour = "ConText";
    if (*output == "Nagios") flavour = "Nagios";
    if (*output == "Zabbix") flavour = "Zabbix";
    if (*output == "Prometheus") flavour = "Prometheus";
  }
  std::optional<std::string> base;
  std::optional<std::string> expected_out;  // set for a run that ends with an output
  bool expect_fault = false;
  if (flags & 8) {
    base = start;
  } else {
    // Started elsewhere: PRTG's own flavours give way to XML; the plugin and document flavours
    // answer in their own form wherever the sensor starts.
    if (flavour != "Nagios" && !IsDocumentFlavour(flavour)) flavour = "XML";
    if (!(flags & 16)) {
      expected_out =
          StartupErrorOutput(flavour, args, "Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
    } else if (flags & 128) {
      expect_fault = true;
    } else {
      // Of a file beyond 64 KiB only the lines that begin after a line end within its last
      // 64 KiB count; when none does, its last line names no folder.
      std::string_view read = rest;
      if (read.size() > 65536) read = read.substr(read.size() - 65536);
      std::vector<std::string> lines = szl::fuzz::ReferenceLines(read);
      const bool cut = read.size() < rest.size();
      std::optional<std::string> root;
      if (!cut || lines.size() >= 2) root = lines.empty() ? start : lines.back();
      // Blanks and tabs after the path do not count, as Windows drops them from a path.
      if (root) root->erase(root->find_last_not_of(" \t") + 1);
      if (root && root->find(':') == std::string::npos) {
        expected_out = StartupErrorOutput(flavour, args,
                                          "Error 1003: Invalid Path within Prtg_Path.Txt found");
      } else if (!root || root->find('\0') != std::string::npos) {
        expected_out = StartupErrorOutput(flavour, args, "Error 1004: Invalid Starting-Path - ");
      } else {
        if (root->back() != '\\') *root += '\\';
        if (candidate < kCandidates.size()) {
          base = *root + std::string(kCandidates[candidate]);
          sys.InstallIn(*base);
        } else {
          expected_out = StartupErrorOutput(flavour, args, "Error 1004: Invalid Starting-Path - ");
        }
      }
    }
  }
  std::optional<int32_t> group;
  int32_t run_time_ms = 45000;
  bool trace = false;
  std::string profile_path;
  if (base) {
    profile_path = *base + "\\" + (args.empty() ? std::string() : args[0]);
    if (flags & 32) sys.files.emplace(profile_path, "");
    if (flags & 64) sys.uncreatable.insert(*base + "\\Profiler.Trc");
    if (!sys.FileExists(profile_path)) {
      expected_out =
          StartupErrorOutput(flavour, args, "Error 1006: Profile " + profile_path + " missing...");
    } else {
      group = 0;
      if (const auto text = ReferenceToken(params, "Group=")) group = szl::TryIntegerOfText(*text);
      // The run's time: whole seconds from 1 to 900, read as the group is.
      std::optional<int32_t> seconds = 45;
      if (const auto text = ReferenceToken(params, "Timeout="))
        seconds = szl::TryIntegerOfText(*text);
      if (seconds && *seconds >= 1 && *seconds <= 900)
        run_time_ms = *seconds * 1000;
      else
        seconds.reset();
      if (!group || !seconds) {
        expect_fault = true;
      } else if (params.find("Profiler.Prf") != std::string::npos) {
        trace = true;
        // The run pauses a second after the line.
        if (flags & 64)
          expected_out =
              flavour == "Nagios" ? szl::test::PluginUnknown("* Trace-File failed...")
              : IsDocumentFlavour(flavour)
                  ? UnknownDocument(flavour, args, *group, "1.000", "* Trace-File failed...")
                  : szl::test::TraceFileFailedOutput();
      }
    }
  }

  szl::RunSettings run(sys);
  bool go_on = false;
  bool fault = false;
  try {
    go_on = szl::StartUp(run);
  } catch (const szl::TFault&) {
    fault = true;
  }

  FUZZ_CHECK(fault == expect_fault);
  FUZZ_CHECK(run.StartDir == start);
  FUZZ_CHECK(run.Params == params);
  FUZZ_CHECK(!run.RunFailed && run.ConnectionType == 1);
  if (fault) {
    FUZZ_CHECK(sys.FlushOut().empty() && !run.TraceFile);
    return 0;
  }
  if (expected_out) {
    FUZZ_CHECK(!go_on && !run.TraceFile);
    // The plugin flavour's answer is written once the run is over; the others' as it goes.
    szl::FinishOutput(run);
    FUZZ_CHECK(sys.FlushOut() == *expected_out);
    // The pause ends by the run's time, less the 100 ms kept for the run's end.
    const int pause = std::min(1000, run_time_ms - 100);
    FUZZ_CHECK(sys.pauses ==
               (trace && (flags & 64) ? std::vector<int>{pause} : std::vector<int>{}));
    return 0;
  }
  FUZZ_CHECK(go_on && sys.FlushOut().empty() && sys.pauses.empty());
  FUZZ_CHECK(run.Flavour && run.Flavour->Name() == flavour);
  FUZZ_CHECK(run.BaseDir == *base);
  FUZZ_CHECK(run.ProfilePath == profile_path);
  FUZZ_CHECK(run.Group == *group);
  FUZZ_CHECK(run.RunTimeMs == run_time_ms);
  FUZZ_CHECK((run.TraceFile != nullptr) == trace);
  return 0;
}
