// Opens the run's one connection: to an S7 CPU by address, rack and slot with a connection
// type and one retry, or to a LOGO! module by address and a TSAP pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_settings.h"
#include "plc/snap7.h"

namespace szl {

// True when the PLC is connected. On failure the error has been reported (step text
// "Unit Connection") and the run marked as failed.
bool ConnectPlc(RunSettings& settings, TS7Client& client);

// Closes the run's connection; the result is the library's and nobody needs it.
int DisconnectPlc(TS7Client& client);

// The address text as the library is to get it. An address is four dot-separated decimal
// numbers from 0 to 255, also with leading zeros (192.168.001.010 is 192.168.1.10); they go to
// the library without those zeros, with what follows them from the first white-space character
// on (a blank and a note) as it is. The library reads addresses with inet_addr, which takes
// other forms too: "010" as octal 8, "0x0A" as hexadecimal, fewer parts or a single number as
// shorthand, so that 192.168.010 would be 192.168.0.8. Every such text, and every other one (a
// host name included), goes to the library as the empty text, which it answers with "TCP :
// Invalid address" on every platform. The trace shows the profile's text, as the admin wrote it.
std::string LibraryAddressText(const std::string& text);

// Four hexadecimal digits (an optional leading "$") as a 16-bit TSAP; 0 for anything unusable.
uint16_t ParseTsap(std::string_view text);

}  // namespace szl
