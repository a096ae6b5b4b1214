// The profile: a small text file that names the PLC, how to reach it, a label, a description
// and the names of this group's channels.
#pragma once

#include "base/run_settings.h"

namespace szl {

// Reads RunSettings.ProfilePath into the run settings. False after it has reported that the
// profile lacks address, rack or slot (error 1007).
bool ReadProfile(RunSettings& settings);

}  // namespace szl
