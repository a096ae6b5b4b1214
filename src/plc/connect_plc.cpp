#include "plc/connect_plc.h"

#include <string>

#include "base/hex_digits.h"
#include "base/texts.h"
#include "output/trace_log.h"
#include "plc/exchange.h"
#include "plc/run_deadline.h"

namespace szl {
namespace {

constexpr const char* kStep = "Unit Connection";
constexpr int kRetryPauseMs = 2000;
// The library's result when it cannot read the address text as an IPv4 address ("TCP : Invalid
// address"). It depends on the text alone, so a retry cannot change it.
constexpr int kInvalidAddress = 0x2EE1;
// What the library gets for a text that is not four decimal numbers: a text that inet_addr
// rejects on every platform, so that the library answers it as it answers a host name.
constexpr const char* kNoAddress = "";

// Types without a name of their own are shown by number, so the trace still tells them apart.
std::string ConnectionTypeName(uint16_t type) {
  switch (type) {
    case 1:
      return "PG";
    case 2:
      return "OP";
    case 3:
      return "S7 Basic";
    default:
      return "Type " + std::to_string(type);
  }
}

// Characters 1, 2, 4 and 5 of a profile TSAP text such as "01.00"; the separator is skipped.
std::string JoinTsapText(const std::string& text) { return Copy(text, 1, 2) + Copy(text, 4, 2); }

void TracePduLengths(RunSettings& settings, TS7Client& client) {
  TraceLine(settings, "PDU Requested = " + std::to_string(client.PduRequested()));
  TraceLine(settings, "PDU Negotiated = " + std::to_string(client.PduNegotiated()));
}

// Snap7 makes the remote TSAP's low byte of rack * 32 + slot: a rack beyond 0-7 or a slot beyond
// 0-31 names no place in an S7 station.
bool RackAndSlotCanBe(const RunSettings& settings) {
  return settings.Rack >= 0 && settings.Rack <= 7 && settings.Slot >= 0 && settings.Slot <= 31;
}

// The connection's result. A failure with an address that is none, or with a rack or slot that
// cannot be, is the profile's: no PLC and no network could have changed it.
TExchangeResult TakeConnection(RunSettings& settings, int code, bool profile_usable) {
  const bool profile_fault = code == kInvalidAddress || !profile_usable;
  return TakeExchangeResult(settings, kStep, TReporting::rpEveryFailure, code,
                            profile_fault ? ecProfile : ecPlc);
}

bool ConnectS7(RunSettings& settings, TS7Client& client) {
  client.SetConnectionType(settings.ConnectionType);
  TraceLine(settings, "SPS Connection-Type: " + ConnectionTypeName(settings.ConnectionType));
  const std::string address = LibraryAddressText(settings.PlcAddress);
  const auto attempt = [&] { return client.ConnectTo(address, settings.Rack, settings.Slot); };
  // The first attempt's result is the step's only when no retry follows it.
  int first = 0;
  TExchangeResult result =
      ExchangeWithPlc(settings, kStep, TReporting::rpNothing, [&] { return first = attempt(); });
  if (result == TExchangeResult::erTimeUsedUp) return false;
  // An address that the library cannot read fails the retry alike; waiting would change nothing.
  const int pause = first == kInvalidAddress ? 0 : kRetryPauseMs;
  const bool profile_usable = RackAndSlotCanBe(settings);
  if (client.Connected()) {
    result = TakeConnection(settings, first, profile_usable);
  } else if (!RunHasTimeFor(settings, pause)) {
    // A retry that could not begin, its pause over, before the run's deadline is not made. With
    // time still left (a short "Timeout="), the first attempt's error is the one the run got, and
    // it is reported as such rather than as a run time used up; only a first attempt that failed
    // without an error of its own (connected, then down) leaves the run's time to blame.
    TraceLine(settings, "SPS Connection failed - No time left for a retry");
    if (first == 0) {
      ReportIfRunTimeUsedUp(settings, pause);
      return false;
    }
    result = TakeConnection(settings, first, profile_usable);
  } else {
    int second = 0;
    const auto retry = [&] {
      if (pause > 0) settings.Stdout.FlushAndPause(pause);
      TraceLine(settings, "SPS Connection failed - Retry");
      return second = attempt();
    };
    result = ExchangeWithPlc(settings, kStep, TReporting::rpNothing, retry, pause);
    if (result != TExchangeResult::erTimeUsedUp)
      result = TakeConnection(settings, second, profile_usable);
  }
  if (result != TExchangeResult::erSuccess) return false;
  TraceLine(settings, "SPS Connected: " + settings.PlcAddress +
                          " Rack=" + std::to_string(settings.Rack) +
                          ", Slot=" + std::to_string(settings.Slot));
  TracePduLengths(settings, client);
  return true;
}

bool ConnectLogo(RunSettings& settings, TS7Client& client) {
  client.SetConnectionParams(LibraryAddressText(settings.PlcAddress),
                             ParseTsap(JoinTsapText(settings.LocalTsapText)),
                             ParseTsap(JoinTsapText(settings.RemoteTsapText)));
  int code = 0;
  if (ExchangeWithPlc(settings, kStep, TReporting::rpNothing,
                      [&] { return code = client.Connect(); }) == TExchangeResult::erTimeUsedUp ||
      TakeConnection(settings, code, true) != TExchangeResult::erSuccess)
    return false;
  TraceLine(settings, "SPS Connected: " + settings.PlcAddress + ", LTsap=" +
                          settings.LocalTsapText + ", RTsap=" + settings.RemoteTsapText);
  TracePduLengths(settings, client);
  return true;
}

}  // namespace

std::string LibraryAddressText(const std::string& text) {
  std::string decimal;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return kNoAddress;
      decimal += '.';
      ++i;
    }
    const size_t first = i;
    unsigned value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      if (value > 255) return kNoAddress;
    }
    if (i == first) return kNoAddress;
    decimal += std::to_string(value);
  }
  // The library ends the address at the first white-space character, as inet_addr does.
  if (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) == std::string_view::npos)
    return kNoAddress;
  return decimal + text.substr(i);
}

uint16_t ParseTsap(std::string_view text) {
  std::string digits(text);
  if (StartsWith(digits, "$")) digits = Copy(digits, 2, 4);
  if (digits.size() != 4) return 0;
  unsigned value = 0;
  for (char c : digits) {
    // A character that is no digit counts as 0.
    const int digit = HexDigitValue(c);
    value = value * 16 + (digit < 0 ? 0 : static_cast<unsigned>(digit));
  }
  return static_cast<uint16_t>(value);
}

bool ConnectPlc(RunSettings& settings, TS7Client& client) {
  return IsLogo(settings) ? ConnectLogo(settings, client) : ConnectS7(settings, client);
}

int DisconnectPlc(TS7Client& client) { return client.Disconnect(); }

}  // namespace szl
