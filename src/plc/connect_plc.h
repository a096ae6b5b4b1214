// Opens the run's one connection: to an S7 CPU by address, rack and slot with a connection
// type and one retry, or to a LOGO! module by address and a TSAP pair.
#pragma once

#include <cstdint>
#include <string_view>

#include "run/run_settings.h"

namespace szl {

// True when the PLC is connected. On failure the error has been reported (step text
// "Unit Connection") and the run marked as failed.
bool ConnectPlc(RunSettings& settings);

// Four hexadecimal digits (an optional leading "$") as a 16-bit TSAP; 0 for anything unusable.
uint16_t ParseTsap(std::string_view text);

}  // namespace szl
