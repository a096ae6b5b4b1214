#include "plc/check_result.h"

#include <string>

#include "base/texts.h"
#include "output/monitor_output.h"
#include "output/trace_log.h"
#include "plc/snap7.h"

namespace szl {

bool CheckResult(RunSettings& settings, int code, std::string_view step) {
  if (code == 0) {
    TraceLine(settings, "SPS " + std::string(step) + ": OK");
    return true;
  }
  // Every negative code is an error of the library itself and gets the same text.
  const std::string error =
      code < 0 ? std::string("SPS Library Error (-1)") : "SPS " + Trim(ErrorText(code));
  const std::string trimmed_step = Trim(step);
  TraceLine(settings, "SPS " + trimmed_step + " --> " + error);
  ReportError(settings, trimmed_step + ": " + error);
  return false;
}

}  // namespace szl
