#include "plc/snap7.h"

#include <array>
#include <cstring>
#include <new>

#include "base/date_time.h"

namespace szl {
namespace {

constexpr int kErrorTextSize = 1024;

// The low 16 bits of a clock field, with additions wrapping at 16 bits.
int Word(int value, int add = 0) {
  return static_cast<uint16_t>(static_cast<uint16_t>(value) + static_cast<uint16_t>(add));
}

}  // namespace

// Our build of Snap7 gives no client (0) when memory runs out, where an unpatched one would send
// std::bad_alloc across its C API; here it goes on as the fault it is.
TS7Client::TS7Client() : Handle(Cli_Create()) {
  if (Handle == 0) throw std::bad_alloc();
}

TS7Client::~TS7Client() { Cli_Destroy(&Handle); }

int TS7Client::ConnectTo(const std::string& address, int32_t rack, int32_t slot) {
  return Cli_ConnectTo(Handle, address.c_str(), rack, slot);
}

int TS7Client::SetConnectionParams(const std::string& address, uint16_t local_tsap,
                                   uint16_t remote_tsap) {
  return Cli_SetConnectionParams(Handle, address.c_str(), local_tsap, remote_tsap);
}

int TS7Client::SetConnectionType(uint16_t connection_type) {
  return Cli_SetConnectionType(Handle, connection_type);
}

int TS7Client::Connect() { return Cli_Connect(Handle); }

int TS7Client::Disconnect() { return Cli_Disconnect(Handle); }

int TS7Client::SetParam(int number, int32_t value) { return Cli_SetParam(Handle, number, &value); }

int TS7Client::GetPlcDateTime(double& date_time) {
  // Cleared first: the library can answer 0 without filling the record.
  tm record{};
  int result = Cli_GetPlcDateTime(Handle, &record);
  if (result == 0) date_time = PlcTimeToDateTime(record);
  return result;
}

int TS7Client::ReadSZL(int32_t id, int32_t index, TS7SZL* buffer, int32_t& size) {
  return Cli_ReadSZL(Handle, id, index, buffer, &size);
}

int TS7Client::ReadSZLList(TS7SZLList* buffer, int32_t& item_count) {
  return Cli_ReadSZLList(Handle, buffer, &item_count);
}

bool TS7Client::Connected() {
  int flag = 0;
  return Cli_GetConnected(Handle, &flag) == 0 && flag != 0;
}

// When Cli_GetPduLength fails the lengths read as 0; they only reach trace lines.
int32_t TS7Client::PduRequested() {
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(Handle, &requested, &negotiated);
  return requested;
}

int32_t TS7Client::PduNegotiated() {
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(Handle, &requested, &negotiated);
  return negotiated;
}

double PlcTimeToDateTime(const tm& record) {
  auto date = EncodeDate(Word(record.tm_year, 1900), Word(record.tm_mon, 1), Word(record.tm_mday));
  auto time = EncodeTime(Word(record.tm_hour), Word(record.tm_min), Word(record.tm_sec));
  if (!date || !time) return 0;
  return *date + *time;
}

std::string ErrorText(int code) {
  std::array<char, kErrorTextSize> text{};
  if (Cli_ErrorText(code, text.data(), kErrorTextSize) != 0) return "LIB : Error getting text";
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

}  // namespace szl
