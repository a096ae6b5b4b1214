// The beginning of every run: the parameter string, the base directory, the profile path, the
// group, the run's time, the output flavour and the trace switch.
#pragma once

#include <string>

#include "base/run_settings.h"

namespace szl {

// False when the run has already ended its output and is to stop (exit code 0).
bool StartUp(RunSettings& settings);

// A directory is the base directory when the sensor itself is installed in it: it holds a file
// of the running program's own file name.
bool IsBaseDir(RunSettings& settings, const std::string& dir);

}  // namespace szl
