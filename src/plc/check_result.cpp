#include "plc/check_result.h"

#include <string>

#include "base/texts.h"
#include "output/monitor_output.h"
#include "output/trace_log.h"
#include "plc/snap7.h"

namespace szl {
namespace {

// Snap7's result codes carry the TCP error in bits 0-15 and the ISO error in bits 16-19; the
// client's own code lies above.
constexpr int kTransportBits = 0x000FFFFF;

// The client codes that Snap7 makes of a return code in the CPU's answer, and of nothing else
// in the requests this sensor sends. "Size over PDU" is not among them: Snap7 gives it for its
// own request-size checks too.
constexpr int kCpuRefusals[] = {
    0x00900000,  // CPU : Address out of range
    0x00A00000,  // CPU : Invalid Transport size
    0x00B00000,  // CPU : Data size mismatch
    0x00C00000,  // CPU : Item not available
    0x00D00000,  // CPU : Invalid value supplied
    0x01400000,  // CPU : Function not available
    0x01D00000,  // CPU : Function not authorized for current protection level
    0x01E00000,  // CPU : Invalid password
    0x01F00000,  // CPU : No password to set or clear
    0x02300000,  // CLI : function refused by CPU (Unknown error): any other return code
};

}  // namespace

bool CheckResult(RunSettings& settings, int code, std::string_view step, TErrorCause cause) {
  if (code == 0) {
    TraceLine(settings, "SPS " + std::string(step) + ": OK");
    return true;
  }
  // Every negative code is an error of the library itself and gets the same text.
  const std::string error =
      code < 0 ? std::string("SPS Library Error (-1)") : "SPS " + Trim(ErrorText(code));
  const std::string trimmed_step = Trim(step);
  TraceLine(settings, "SPS " + trimmed_step + " --> " + error);
  ReportError(settings, trimmed_step + ": " + error, cause);
  return false;
}

TResultClass ClassifyResult(int code) {
  if (code == 0) return TResultClass::rcSuccess;
  if (code < 0) return TResultClass::rcClientError;
  if ((code & kTransportBits) != 0) return TResultClass::rcTransport;
  for (int refusal : kCpuRefusals)
    if (code == refusal) return TResultClass::rcCpuRefusal;
  return TResultClass::rcClientError;
}

}  // namespace szl
