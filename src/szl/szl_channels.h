// The listing: the PLC's SZL directory, filtered by the run's group, one channel per SZL ID
// whose value is the number of bytes the PLC delivered for that SZL.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_settings.h"
#include "plc/snap7.h"

namespace szl {

void ReportSzlChannels(RunSettings& settings, TS7Client& client);

// Renders buffer[position] as "Hex" (two upper-case digits), "Chr" (one character) or "Dec"
// (decimal) into `text`; any other kind leaves `text` unchanged.
void ByteText(const uint8_t* buffer, int32_t position, const std::string& kind, std::string& text);

// The key of partial list `number` of `group`, which stays the same whatever the profile names
// it: "S0.17". Every channel's name begins with it and a colon.
std::string PartialListKey(int32_t group, int32_t number);

// The channel name of partial list `number` of `group`, from the defaults, the profile's
// channel-name entries and the partial-list descriptions.
std::string ChannelName(const RunSettings& settings, int32_t number);

}  // namespace szl
