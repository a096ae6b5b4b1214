#include "plugin_runner.h"

#include <filesystem>

namespace szl::test {

std::string PluginRunnerMissing() {
  if (!std::filesystem::exists(SZL_PYTHON3))
    return "python3 (apt package python3), which runs the plugin runner, was not found";
  return "";
}

std::vector<std::string> PluginRunnerCommand() { return {SZL_PYTHON3, SZL_PLUGIN_RUNNER}; }

std::string RunnerReport(int exit_code, std::string_view status,
                         const std::vector<TPluginDetail>& details) {
  std::string report =
      "exit " + std::to_string(exit_code) + "\nstatus " + std::string(status) + "\n";
  std::string data;
  for (const TPluginDetail& d : details) {
    if (!d.error.empty()) {
      report += "detail Error: " + d.error + "\n";
      continue;
    }
    const std::string value = std::to_string(d.channel.value);
    report += "detail " + d.channel.name + " = " + value + " Bytes\n";
    std::string label = d.channel.name;
    for (char& c : label)
      if (c == '=') c = '_';
    data += "perf " + label + "\t" + value + "\tB\n";
  }
  return report + data;
}

}  // namespace szl::test
