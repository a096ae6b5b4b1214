// The tests' Icinga-style runner (plugin_runner.py): it runs a check command as Icinga 2 and
// Nagios run a plugin, reads the answer as each of them reads it, checks that both readings
// agree and that the performance data follow the plugin guidelines' grammar, and reports what
// a server takes from the answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expected_output.h"

namespace szl::test {

// Why the runner cannot run here ("" when it can).
std::string PluginRunnerMissing();

// The runner's own command line, to which the check command's is added.
std::vector<std::string> PluginRunnerCommand();

// What the runner reports of the answer that PluginAnswer(state, status, details) gives with
// this exit code: "exit", "status", a "detail" line for each line of the long output and a
// "perf" line for the datum of each channel.
std::string RunnerReport(int exit_code, std::string_view state, std::string_view status,
                         const std::vector<TPluginDetail>& details);

}  // namespace szl::test
