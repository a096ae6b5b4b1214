#include "output/trace_log.h"

#include <string>

#include "base/date_time.h"

namespace szl {
namespace {
constexpr int kDumpBytesPerLine = 16;
constexpr size_t kDumpHexWidth = 3 * kDumpBytesPerLine;
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

void TraceLine(RunSettings& settings, std::string_view message) {
  if (!settings.TraceFile) return;
  std::string line = FormatTimeOfDay(settings.System.LocalTime());
  line += ' ';
  line += message;
  settings.TraceFile->WriteLine(line);
}

void DumpBytes(RunSettings& settings, const uint8_t* buffer, int32_t length) {
  std::string hex;
  int count = 0;
  for (int32_t i = 0; i < length; ++i) {
    hex += kHexDigits[buffer[i] >> 4];
    hex += kHexDigits[buffer[i] & 15];
    hex += ' ';
    if (++count == kDumpBytesPerLine) {
      TraceLine(settings, "DMP " + hex);
      hex.clear();
      count = 0;
    }
  }
  if (count > 0) {
    hex.resize(kDumpHexWidth, ' ');
    TraceLine(settings, "DMP " + hex);
  }
}

}  // namespace szl
