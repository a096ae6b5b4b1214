// The trace log: one time-stamped line per reported step, written only while tracing is on.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/run_settings.h"

namespace szl {

// Writes "hh:mm:ss" + " " + message to the trace file while the trace file is open; nothing
// otherwise.
void TraceLine(RunSettings& settings, std::string_view message);

// Writes `length` bytes as "DMP " lines of 16 bytes in hexadecimal while the trace file is open;
// nothing otherwise, and nothing for length <= 0.
void DumpBytes(RunSettings& settings, const uint8_t* buffer, int32_t length);

}  // namespace szl
