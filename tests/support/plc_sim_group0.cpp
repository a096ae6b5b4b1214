#include "plc_sim_group0.h"

#include <snap7.h>

#include <algorithm>

namespace szl::test {

const std::vector<std::pair<int, std::string>>& PlcSimGroup0() {
  static const std::vector<std::pair<int, std::string>> group0 = {
      {0, "S0.0: System-Directory"},
      {2, "S0.2:"},
      {17, "S0.17: Modules"},
      {18, "S0.18: CPU Characteristics"},
      {19, "S0.19: User Memory Areas"},
      {20, "S0.20: System Areas"},
      {21, "S0.21: Block Types"},
      {23, "S0.23:"},
      {24, "S0.24:"},
      {25, "S0.25: States of the LEDs"},
      {26, "S0.26:"},
      {27, "S0.27:"},
      {28, "S0.28: Components"},
      {33, "S0.33:"},
      {35, "S0.35:"},
      {36, "S0.36:"},
      {37, "S0.37: Assigment Process OBs"},
      {54, "S0.54:"},
      {55, "S0.55: Ethernet Module Details"},
      {56, "S0.56:"},
      {58, "S0.58:"},
      {116, "S0.116: Status of the LEDs"},
      {146, "S0.146: Rack/Stat. Status Info"},
      {148, "S0.148: Rack/Stat. Status Info"},
      {149, "S0.149: Ext.DP Master Sys Info"},
      {156, "S0.156:"},
      {160, "S0.160: Diagnostic Buffer CPU"},
      {177, "S0.177: Modul Diag Info Data 0"},
      {178, "S0.178: Modul Diag Info Data 1"},
      {179, "S0.179: Modul Diag Info Data 2"},
      {180, "S0.180: Diag Data DP Slave"},
  };
  return group0;
}

std::map<int, int> PlcSimSizes(const std::string& address) {
  std::map<int, int> sizes;
  S7Object client = Cli_Create();
  const bool connected = Cli_ConnectTo(client, address.c_str(), 0, 2) == 0;
  for (const auto& [number, name] : PlcSimGroup0()) {
    TS7SZL szl{};
    int size = sizeof szl;
    sizes[number] = connected && Cli_ReadSZL(client, number, 0, &szl, &size) == 0 ? size : -1;
  }
  Cli_Disconnect(client);
  Cli_Destroy(&client);
  return sizes;
}

std::vector<TExpectedChannel> PlcSimListing(const std::map<int, int>& sizes) {
  std::vector<TExpectedChannel> channels;
  for (const auto& [number, name] : PlcSimGroup0())
    channels.push_back({name, std::max(sizes.at(number), 0)});
  return channels;
}

}  // namespace szl::test
