// Opens the run's one connection: to an S7 CPU by address, rack and slot with a connection
// type and one retry, or to a LOGO! module by address and a TSAP pair.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/run_settings.h"
#include "plc/snap7.h"

namespace szl {

// True when the PLC is connected. On failure the error has been reported (step text
// "Unit Connection") and the run marked as failed.
bool ConnectPlc(RunSettings& settings, TS7Client& client);

// Closes the run's connection; the result is the library's and nobody needs it.
int DisconnectPlc(TS7Client& client);

// Four hexadecimal digits (an optional leading "$") as a 16-bit TSAP; 0 for anything unusable.
uint16_t ParseTsap(std::string_view text);

}  // namespace szl
