#include "plc_sim.h"

namespace szl::test {

PlcSim::PlcSim(std::string address)
    : address_(std::move(address)),
      server_({BuiltProgram("tools/plc-sim/plc-sim"), "--address", address_}) {}

}  // namespace szl::test
