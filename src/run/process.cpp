#include "run/process.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_settings.h"
#include "output/monitor_output.h"
#include "platform/fault.h"
#include "plc/run_deadline.h"
#include "run/profile.h"
#include "run/run_sensor.h"
#include "run/start_up.h"

namespace szl {
namespace {

// Far more than the exception and the fault's report take, and below the size from which the
// C library maps a block of its own, so that the memory given back serves small allocations.
constexpr size_t kFaultReserve = size_t{64} * 1024;
void* g_fault_reserve = nullptr;
bool g_fault_reserve_made = false;

void ReleaseReserveAndFail() {
  if (!g_fault_reserve_made) {
    // Not a page was left after the program was loaded, so not even the exception can be made:
    // the fault's line, as RunProcess writes it, and the end (stderr is unbuffered: the line
    // takes no memory).
    std::fputs("szl-sensor: out of memory\n", stderr);
    std::_Exit(1);
  }
  std::free(g_fault_reserve);
  g_fault_reserve = nullptr;
  throw std::bad_alloc();
}

// The fault's line on standard error: the program's name, then the description on one line,
// whatever it holds, cut to the line's room. It is built without allocating, since the fault
// may be that no memory is left.
class TFaultLine {
 public:
  TFaultLine(std::string_view prefix, std::string_view description) {
    Append("szl-sensor: ");
    Append(prefix);
    Append(description);
    text_[size_++] = '\n';
  }
  std::string_view Text() const { return {text_.data(), size_}; }

 private:
  void Append(std::string_view part) {
    for (char c : part) {
      if (size_ == text_.size() - 1) return;  // room for the line end
      text_[size_++] = c == '\r' || c == '\n' ? ' ' : c;
    }
  }
  std::array<char, 1024> text_{};
  size_t size_ = 0;
};

// Reports a fault that no step handled: in the plugin flavour as the answer's UNKNOWN state, and
// on standard error; what the run wrote before it goes out first. A run whose record could not
// be made reports it on standard error alone.
void ReportFault(TPlatform& platform, RunSettings* settings, std::string_view prefix,
                 std::string_view description) {
  const TFaultLine line(prefix, description);
  if (settings != nullptr) {
    try {
      // Whatever the run wrote before the fault goes out before the fault's line; in a batch
      // flavour that is the fault's own answer.
      ReportFaultInOutput(*settings, std::string(prefix) + std::string(description));
      settings->Stdout.Flush();
    } catch (const std::exception&) {
      // The run's own fault is the one to name.
    }
  }
  try {
    if (settings == nullptr)
      platform.WriteStderr(line.Text());
    else if (FaultLineOnStderr(*settings))
      settings->Stdout.FlushAndWriteStderr(line.Text());
    else
      settings->Stdout.Flush();
  } catch (const std::exception&) {
    // Standard error is gone too; the exit code still tells.
  }
}

// A write that waits for a reader ends where the run's time for its exchanges does, so that the
// fault's report and the process's end still fit in the run's time.
void BoundOutputWaitsByTheRunsTime(RunSettings& settings) {
  settings.System.BoundOutputWaits(settings.System.MillisecondsSinceStart() +
                                   RunTimeLeft(settings));
}

// What a user at a command line asks first. Only "--help" or "--version" as the one and only
// argument is answered here; every other command line is a run.
bool AnswerHelpOrVersion(RunSettings& settings) {
  const std::vector<std::string> args = settings.System.Arguments();
  if (args.size() != 1) return false;
  const std::string program = settings.System.ProgramFileName();
  if (args[0] == "--version") {
    settings.Stdout.Write(program + " " + SZL_VERSION + " (" + ToolName + " Ver " + ToolVersion +
                          " / " + ToolDate + ")\r\n" SZL_SNAP7_TEXT "\r\n");
    return true;
  }
  if (args[0] != "--help") return false;
  const std::string lines[] = {
      "Usage: " + program +
          " PROFILE [Group=N] [Timeout=S] [Output=FORMAT] [Profiler.Prf] [text ...]",
      "       " + program + " --help | --version",
      "",
      "FORMAT is Statistic, ConText, Nagios, Zabbix or Prometheus; without it the output is XML.",
      "",
      "Connects to the PLC that the profile PROFILE names, reads its SZL directory and reports",
      "one channel per SZL of group N (0 without Group=), valued with the bytes the PLC delivered:",
      "PRTG XML on standard output, \"Message.\"/\"Statistic.\" lines with Output=Statistic,",
      "\"ConText.\" lines with Output=ConText, the monitoring-plugin format of Nagios, Icinga",
      "and Checkmk with Output=Nagios, one JSON document for the Zabbix agent with Output=Zabbix,",
      "the text format of Prometheus' node exporter with Output=Prometheus. Profiler.Prf traces",
      "every step to Profiler.Trc.",
      "The run ends with its whole output within S seconds of its start (1 to 900, 45 without",
      "Timeout=): give a few seconds less than the server's own time-out for the sensor.",
      "Only arguments 1 to 5 count, and the options are found anywhere in them, with case.",
      "",
      "Profiles and the trace file are in the base directory: the current directory when it holds",
      program + ", else the folder found through the install-root file C:\\Prtg_Path.Txt (the",
      "output is then XML, or the Nagios, Zabbix or Prometheus format that Output= asks for). The",
      "exit code is 0 for every run that ends through its own steps, errors included (they are",
      "in the output), and 1 for a fault, described on standard error. With Output=Nagios it is",
      "the state: 0 OK, 2 CRITICAL (what the PLC or the network did), 3 UNKNOWN (a start-up",
      "error, a profile that cannot be used, the trace file, a fault). With Output=Zabbix and",
      "Output=Prometheus it is 0 whenever the document, which names the state, was written.",
      "",
      "The manual, manual.txt in the release packages, tells the rest.",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  settings.Stdout.Write(text);
  return true;
}

}  // namespace

void ReserveMemoryForTheFaultReport() {
  // With less memory left, a smaller reserve still carries the exception.
  for (size_t size = kFaultReserve; g_fault_reserve == nullptr && size >= 256; size /= 4)
    g_fault_reserve = std::malloc(size);
  g_fault_reserve_made = g_fault_reserve != nullptr;
  std::set_new_handler(ReleaseReserveAndFail);
}

int RunProcess(TPlatform& platform) {
  // The one record of the run, from the process's start to its end: its output buffer serves
  // the answers to "--help" and "--version" too, and the report of a fault. It is made within
  // the protection of the faults, as its buffer takes memory.
  std::optional<RunSettings> run;
  try {
    RunSettings& settings = run.emplace(platform);
    // Output that nobody reads (a full pipe) holds the run no longer than its own time: the
    // default's until start-up has read the run's own.
    BoundOutputWaitsByTheRunsTime(settings);
    if (!AnswerHelpOrVersion(settings)) {
      const bool started = StartUp(settings);
      BoundOutputWaitsByTheRunsTime(settings);
      if (started && ReadProfile(settings)) RunSensor(settings);
    }
    FinishOutput(settings);
    settings.Stdout.Flush();
    return OutputExitCode(settings);
  } catch (const TFault& fault) {
    ReportFault(platform, run ? &*run : nullptr, "", fault.what());
  } catch (const std::bad_alloc&) {
    ReportFault(platform, run ? &*run : nullptr, "", "out of memory");
  } catch (const std::exception& e) {
    ReportFault(platform, run ? &*run : nullptr, "unexpected fault: ", e.what());
  }
  // A run whose record could not be made knows no flavour: 1 tells that the output is not whole.
  return run ? FaultExitCode(*run) : 1;
}

}  // namespace szl
