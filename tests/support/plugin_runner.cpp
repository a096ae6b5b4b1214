#include "plugin_runner.h"

#include <filesystem>

namespace szl::test {

std::string PluginRunnerMissing() {
  if (!std::filesystem::exists(SZL_PYTHON3))
    return "python3 (apt package python3), which runs the plugin runner, was not found";
  return "";
}

std::vector<std::string> PluginRunnerCommand() { return {SZL_PYTHON3, SZL_PLUGIN_RUNNER}; }

std::string RunnerReport(int exit_code, std::string_view state, std::string_view status,
                         const std::vector<TPluginDetail>& details) {
  std::string report = "exit " + std::to_string(exit_code) + "\nstatus SZL " + std::string(state) +
                       " - " + std::string(status) + "\n";
  // The long output as the builder has it, the data after the last line's "|" left off.
  const std::string answer = PluginAnswer(state, status, details);
  for (size_t at = answer.find('\n') + 1; at < answer.size();) {
    const size_t end = answer.find('\n', at);
    std::string line = answer.substr(at, end - at);
    line = line.substr(0, line.find(" |"));
    report += "detail " + line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    at = end + 1;
  }
  for (const TPluginDetail& d : details) {
    if (!d.error.empty()) continue;
    const TExpectedChannel& c = d.channel;
    report += "perf " + c.name.substr(0, c.name.find(':')) + "\t" +
              (c.read ? std::to_string(c.value) + "\tB" : "U\t") + "\n";
  }
  return report;
}

}  // namespace szl::test
