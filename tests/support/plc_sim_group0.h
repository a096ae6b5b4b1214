// Group 0 of plc-sim as the sensor reports it with a profile that names SZLs 17 and 28 (the
// sample profile's "* S0.17: Modules" and "* S0.28: Components"), and what the PLC delivers for
// each of its SZLs, read straight through the Snap7 library.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"

namespace szl::test {

// The partial-list numbers of plc-sim's group 0 in directory order, each with its channel's name.
const std::vector<std::pair<int, std::string>>& PlcSimGroup0();

// What plc-sim at `address` delivers for each SZL of group 0, read through the library; -1
// where the PLC has no such list (the sensor reports 0 for those, and traces nothing).
std::map<int, int> PlcSimSizes(const std::string& address);

// The channels of group 0 with these sizes.
std::vector<TExpectedChannel> PlcSimListing(const std::map<int, int>& sizes);

}  // namespace szl::test
