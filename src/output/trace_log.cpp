/*
 * Writes the trace file's lines, each one starting with the local time of day. Byte buffers are
 * dumped as hex lines through the same TraceLine path. Both functions do nothing while no trace
 * file is open.
 */
#include "output/trace_log.h"

#include <string>

#include "base/date_time.h"
#include "base/hex_digits.h"

namespace szl {
namespace {
constexpr int kDumpBytesPerLine = 16;
// Three characters per byte, two hex digits and a blank, so a full line's hex is 48 characters
// wide.
constexpr size_t kDumpHexWidth = 3 * kDumpBytesPerLine;
}  // namespace

void TraceLine(RunSettings& settings, std::string_view message) {
  if (!settings.TraceFile) return;
  std::string line = FormatTimeOfDay(settings.System.LocalTime());
  line += ' ';
  line += message;
  settings.TraceFile->WriteLine(line);
}

void DumpBytes(RunSettings& settings, const uint8_t* buffer, int32_t length) {
  // The hex text is built only for a trace that is written.
  if (!settings.TraceFile) return;
  std::string hex;
  int count = 0;
  for (int32_t i = 0; i < length; ++i) {
    hex += HexDigit(buffer[i] >> 4u);
    hex += HexDigit(buffer[i]);
    hex += ' ';
    if (++count == kDumpBytesPerLine) {
      TraceLine(settings, "DMP " + hex);
      hex.clear();
      count = 0;
    }
  }
  // A last, partial line is padded with blanks to the full width. 20 bytes, for example, give one
  // full line and then 4 bytes (12 characters) padded to 48.
  if (count > 0) {
    hex.resize(kDumpHexWidth, ' ');
    TraceLine(settings, "DMP " + hex);
  }
}

}  // namespace szl
