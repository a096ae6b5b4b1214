#include "szl/partial_list_names.h"

#include <utility>

namespace szl {
namespace {

constexpr std::pair<int, std::string_view> PartialListNames[] = {
    {0x00, "System-Directory"},
    {0x11, "Modul Identification"},
    {0x12, "CPU Characteristics"},
    {0x13, "User Memory Areas"},
    {0x14, "System Areas"},
    {0x15, "Block Types"},
    {0x19, "States of the LEDs"},
    {0x22, "Interrupt Status"},
    {0x25, "Assigment Process OBs"},
    {0x32, "Comm. Status Data"},
    {0x37, "Ethernet Module Details"},
    {0x71, "H Cpu Group Info"},
    {0x74, "Status of the LEDs"},
    {0x75, "Switched DP Slaves H"},
    {0x91, "Module Status Info"},
    {0x92, "Rack/Stat. Status Info"},
    {0x94, "Rack/Stat. Status Info"},
    {0x95, "Ext.DP Master Sys Info"},
    {0x96, "StateInfo ProfiNet/Bus"},
    {0xA0, "Diagnostic Buffer CPU"},
    {0xB1, "Modul Diag Info Data 0"},
    {0xB2, "Modul Diag Info Data 1"},
    {0xB3, "Modul Diag Info Data 2"},
    {0xB4, "Diag Data DP Slave"},
};

}  // namespace

std::optional<std::string_view> PartialListName(int number) {
  for (const auto& [n, name] : PartialListNames)
    if (n == number) return name;
  return std::nullopt;
}

}  // namespace szl
