// The run's one door to the PLC: a thin class over one client of the Snap7 library, with the
// two conversions it needs. Each operation passes its arguments straight to Snap7's C API and
// hands back the library's result code (0 success, > 0 a Snap7 error, < 0 a library error);
// none retries, traces or reports.
#pragma once

#include <snap7.h>

#include <cstdint>
#include <string>

namespace szl {

// The client's deadline, a 32-bit parameter that our build of Snap7 adds: set to N, every later
// wait of the client (connect, send, receive) ends within N milliseconds of the call, and no
// connect or request begins after that; a negative value removes it.
inline constexpr int kDeadlineParam = 16;

class TS7Client {
 public:
  TS7Client();
  virtual ~TS7Client();
  // One owner: the handle is released exactly once, by the destructor.
  TS7Client(const TS7Client&) = delete;
  TS7Client& operator=(const TS7Client&) = delete;
  TS7Client(TS7Client&&) = delete;
  TS7Client& operator=(TS7Client&&) = delete;

  int ConnectTo(const std::string& address, int32_t rack, int32_t slot);
  int SetConnectionParams(const std::string& address, uint16_t local_tsap, uint16_t remote_tsap);
  int SetConnectionType(uint16_t connection_type);
  int Connect();
  int Disconnect();
  // One of the library's 32-bit parameters (Cli_SetParam), such as kDeadlineParam.
  int SetParam(int number, int32_t value);
  // On 0, `date_time` becomes the PLC's clock; on any other result it is left untouched.
  int GetPlcDateTime(double& date_time);
  int ReadSZL(int32_t id, int32_t index, TS7SZL* buffer, int32_t& size);
  int ReadSZLList(TS7SZLList* buffer, int32_t& item_count);
  bool Connected();
  int32_t PduRequested();
  int32_t PduNegotiated();

 private:
  S7Object Handle;
};

// The PLC's clock record as a date-time value; 0 when it holds no valid date or time.
double PlcTimeToDateTime(const tm& record);

// The library's text for a result code; "LIB : Error getting text" when it has none.
std::string ErrorText(int code);

}  // namespace szl
