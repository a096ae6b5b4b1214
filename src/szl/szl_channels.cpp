#include "szl/szl_channels.h"

#include <memory>

#include "base/hex_digits.h"
#include "base/texts.h"
#include "output/monitor_output.h"
#include "output/trace_log.h"
#include "plc/exchange.h"
#include "szl/partial_list_names.h"

namespace szl {
namespace {

constexpr int32_t kListCapacity = 255;  // IDs the listing accepts
constexpr int32_t kReadBufferSize = static_cast<int32_t>(sizeof(TS7SZL));
constexpr int kLibraryError = -1;
constexpr int kFirstIdByte = 4;  // after the list's 4 header bytes
}  // namespace

void ByteText(const uint8_t* buffer, int32_t position, const std::string& kind, std::string& text) {
  const uint8_t byte = buffer[position];
  if (kind == "Hex") {
    text = {HexDigit(byte >> 4u), HexDigit(byte)};
  } else if (kind == "Chr") {
    text = std::string(1, static_cast<char>(byte));
  } else if (kind == "Dec") {
    text = std::to_string(byte);
  }
}

std::string PartialListKey(int32_t group, int32_t number) {
  return "S" + std::to_string(group) + "." + std::to_string(number);
}

std::string ChannelName(const RunSettings& settings, int32_t number) {
  const std::string default_name = PartialListKey(settings.Group, number) + ":";
  std::string name = default_name;
  // The last matching entry wins; the entries end at the first empty one.
  for (const std::string& entry : settings.ChannelNames) {
    if (entry.empty()) break;
    if (StartsWith(entry, default_name)) name = entry;
  }
  const size_t colon = name.find(':');
  if (!Trim(name.substr(colon + 1, kCopyLimit)).empty()) return name;
  if (auto description = PartialListName(number))
    return name.substr(0, colon + 1) + " " + std::string(*description);
  return name;
}

namespace {

struct TSzlSize {
  int32_t Bytes = 0;       // what the PLC delivered; 0 when the read failed
  bool Read = false;       // the PLC answered the read: with the list, or that it has none
  bool AskFurther = true;  // false after a transport failure or once the run's time is used up
};

// Reads the SZL group * 256 + number (index 0) and gives back its size in bytes.
TSzlSize ReadSzlSize(RunSettings& settings, TS7Client& client, int32_t group, int32_t number) {
  const int32_t id = group * 256 + number;
  int32_t size = kReadBufferSize;
  // Left uninitialised: only the size is used, and clearing 16 KiB per ID was most of the
  // sensor's own CPU time in a run.
  std::unique_ptr<TS7SZL> buffer{new TS7SZL};
  // The CPU's refusal is this PLC's "no such list": the channel stays "0", silently. An answer
  // the library could not use is a failed read, reported; it came whole, so the connection
  // stays in step and serves the next read. A transport failure leaves nothing to read from.
  switch (ExchangeWithPlc(settings, "Read SZL - Id=" + std::to_string(id),
                          TReporting::rpAllButRefusal,
                          [&] { return client.ReadSZL(id, 0, buffer.get(), size); })) {
    case TExchangeResult::erSuccess:
      return {size, true, true};
    case TExchangeResult::erRefused:
      return {0, true, true};
    case TExchangeResult::erFailed:
      return {0, false, true};
    case TExchangeResult::erTransportFailed:
    case TExchangeResult::erTimeUsedUp:
      break;
  }
  return {0, false, false};
}

// Reads the directory into `list`; a count the listing did not ask for would lead past the
// buffer, and is taken as a failed read.
int ReadDirectory(TS7Client& client, TS7SZLList& list, int32_t& count) {
  count = kListCapacity;
  const int result = client.ReadSZLList(&list, count);
  if (result == 0 && (count < 0 || count > kListCapacity)) return kLibraryError;
  return result;
}

}  // namespace

void ReportSzlChannels(RunSettings& settings, TS7Client& client) {
  // Snap7 fills only the IDs, not the header: the header is cleared, so that the trace never
  // shows leftover memory; the IDs' room is not, as only the IDs that came are read.
  std::unique_ptr<TS7SZLList> list{new TS7SZLList};
  list->Header = {};
  int32_t count = 0;
  if (ExchangeWithPlc(settings, "SZL-Listing", TReporting::rpEveryFailure, [&] {
        return ReadDirectory(client, *list, count);
      }) != TExchangeResult::erSuccess)
    return;

  const auto* bytes = reinterpret_cast<const uint8_t*>(list.get());
  DumpBytes(settings, bytes, 2 * count);
  std::string number_text;
  std::string group_text;
  // After a transport failure nothing more is asked: the connection is gone, or a PLC that did
  // not answer in time would most likely cost the time-out again for every further SZL. Nor is
  // anything asked once the run's time is used up. The remaining channels are still reported,
  // with the value "0".
  bool ask_further = true;
  for (int32_t i = kFirstIdByte; i <= 2 * count + 2; i += 2) {
    ByteText(bytes, i, "Dec", number_text);
    ByteText(bytes, i + 1, "Dec", group_text);
    if (std::stoi(group_text) != settings.Group) continue;
    const int32_t number = std::stoi(number_text);
    const std::string name = ChannelName(settings, number);
    TSzlSize size;
    if (ask_further) {
      size = ReadSzlSize(settings, client, settings.Group, number);
      ask_further = size.AskFurther;
    }
    const std::string value = std::to_string(size.Bytes);
    ReportChannel(settings, {settings.Group * 256 + number, PartialListKey(settings.Group, number),
                             name, value, "Bytes", size.Read});
  }
}

}  // namespace szl
