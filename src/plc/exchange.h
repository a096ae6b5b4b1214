// One exchange with the PLC, and what its result means for the run: the one place where the
// steps meet the run's deadline and the library's result codes. No exchange begins once the
// run's time is used up, and a request that fails once it has come failed by it (the library
// cut its wait to the deadline): the run reports that its time was used up, in place of the
// library's error, once, and asks the PLC nothing more.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/output_flavour.h"
#include "base/run_settings.h"
#include "plc/run_deadline.h"

namespace szl {

// What became of one exchange.
enum class TExchangeResult {
  erSuccess,          // the library answered 0
  erRefused,          // the CPU refused the request: for an SZL, this PLC's "no such list"
  erFailed,           // an answer the library could not use, or its own failure; the connection
                      // is still in step and serves the next request
  erTransportFailed,  // the connection failed: nothing more is to be asked of it
  erTimeUsedUp,       // not begun, or failed, once the run's time was used up; reported
};

// Which failures the exchange reports to the monitoring server (trace, error, RunFailed).
enum class TReporting {
  rpEveryFailure,   // every one, a refusal included; a success is traced "SPS <step>: OK"
  rpAllButRefusal,  // the same, but a refusal of the CPU stays silent (an SZL's read)
  rpNothing,        // nothing after the call: the step decides, and takes the result later
};

// What the result `code` of the step's call means, reported as `reporting` says, a failure as
// owed to `cause`.
TExchangeResult TakeExchangeResult(RunSettings& settings, std::string_view step,
                                   TReporting reporting, int code, TErrorCause cause = ecPlc);

// Makes the library call `call` (which gives a result code) as one exchange of the step: not
// at all once the run's time is used up or leaves no more than `needed_ms` for it (a pause
// that the call makes first counts), and with its result taken by TakeExchangeResult.
template <typename TCall>
TExchangeResult ExchangeWithPlc(RunSettings& settings, std::string_view step, TReporting reporting,
                                TCall&& call, int32_t needed_ms = 0) {
  if (ReportIfRunTimeUsedUp(settings, needed_ms)) return TExchangeResult::erTimeUsedUp;
  return TakeExchangeResult(settings, step, reporting, std::forward<TCall>(call)());
}

}  // namespace szl
