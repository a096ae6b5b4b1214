// The process: StartUp, ReadProfile and RunSensor, and the exit code.
#pragma once

#include "platform/platform.h"

namespace szl {

// Runs the sensor once and gives the process's exit code: 0 for every run that ends through its
// own steps, 1 after a fault that no step handles (its description on standard error). In the
// plugin flavour it is the answer's state instead: 0 OK, 2 CRITICAL, 3 UNKNOWN, also after a
// fault. The one argument "--help" or "--version" gives the usage or the versions instead, and 0.
int RunProcess(TPlatform& platform);

// Sets memory aside, first thing in the process, for the report of a fault: the first
// allocation that fails gives it back and fails, so that the exception that carries the failure
// (std::bad_alloc, which itself takes memory) can be made and the run ends with its fault line
// rather than in std::terminate.
void ReserveMemoryForTheFaultReport();

}  // namespace szl
