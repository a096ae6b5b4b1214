#include "plc/exchange.h"

#include "plc/check_result.h"

namespace szl {

TExchangeResult TakeExchangeResult(RunSettings& settings, std::string_view step,
                                   TReporting reporting, int code, TErrorCause cause) {
  // A failure once the run's time is used up was the deadline's: the library cut its wait.
  if (code != 0 && reporting != TReporting::rpNothing && ReportIfRunTimeUsedUp(settings))
    return TExchangeResult::erTimeUsedUp;
  const TResultClass kind = ClassifyResult(code);
  const bool reported =
      reporting == TReporting::rpEveryFailure ||
      (reporting == TReporting::rpAllButRefusal && kind != TResultClass::rcCpuRefusal);
  if (reported) CheckResult(settings, code, step, cause);
  switch (kind) {
    case TResultClass::rcSuccess:
      return TExchangeResult::erSuccess;
    case TResultClass::rcCpuRefusal:
      return TExchangeResult::erRefused;
    case TResultClass::rcTransport:
      return TExchangeResult::erTransportFailed;
    case TResultClass::rcClientError:
      break;
  }
  return TExchangeResult::erFailed;
}

}  // namespace szl
