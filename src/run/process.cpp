#include "run/process.h"

#include <exception>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "output/monitor_output.h"
#include "platform/fault.h"
#include "run/profile.h"
#include "run/run_sensor.h"
#include "run/start_up.h"

namespace szl {
namespace {

// The fault's line on standard error: the program's name, then the description on one line,
// whatever it holds.
std::string FormatFaultLine(std::string description) {
  for (char& c : description)
    if (c == '\r' || c == '\n') c = ' ';
  return "szl-sensor: " + description + "\n";
}

void ReportFault(RunSettings& settings, const std::string& description) {
  try {
    // Whatever the run wrote before the fault goes out before the fault's line; in a batch
    // flavour that is the fault's own answer.
    ReportFaultInOutput(settings, description);
    settings.Stdout.Flush();
  } catch (const std::exception&) {
    // The run's own fault is the one to name.
  }
  try {
    if (FaultLineOnStderr(settings))
      settings.Stdout.FlushAndWriteStderr(FormatFaultLine(description));
    else
      settings.Stdout.Flush();
  } catch (const std::exception&) {
    // Standard error is gone too; the exit code still tells.
  }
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

int RunProcess(TPlatform& platform) {
  // The one record of the run, from the process's start to its end: its output buffer serves
  // the answers to "--help" and "--version" too, and the report of a fault.
  RunSettings settings(platform);
  try {
    if (!AnswerHelpOrVersion(settings) && StartUp(settings) && ReadProfile(settings))
      RunSensor(settings);
    FinishOutput(settings);
    settings.Stdout.Flush();
    return OutputExitCode(settings);
  } catch (const TFault& fault) {
    ReportFault(settings, fault.what());
  } catch (const std::exception& e) {
    ReportFault(settings, std::string("unexpected fault: ") + e.what());
  }
  return FaultExitCode(settings);
}

}  // namespace szl
