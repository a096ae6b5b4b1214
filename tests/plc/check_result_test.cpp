#include "plc/check_result.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/expected_output.h"
#include "support/run_fixture.h"

namespace szl::test {
namespace {

class CheckResultTest : public RunFixture {
 protected:
  CheckResultTest() { TraceInto(); }
};

TEST_F(CheckResultTest, SuccessTracesTheUntrimmedStepAndReportsNothing) {
  EXPECT_TRUE(CheckResult(settings, 0, " Unit Connection "));
  EXPECT_EQ(Trace(), trace::StepOk(" Unit Connection "));
  EXPECT_EQ(sys.FlushOut(), "");
  EXPECT_FALSE(settings.RunFailed);
  EXPECT_TRUE(Fake().calls.empty()) << "no error text is asked for";
}

struct TFailureCase {
  int code;
  std::string error;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << std::hex << c.code; }

class CheckedFailure : public CheckResultTest, public ::testing::WithParamInterface<TFailureCase> {
 protected:
  CheckedFailure() {
    Fake().error_texts[0x00C00000] = {0, std::string(" CPU : Item not available\r\n\0", 29)};
    Fake().error_texts[0x0001006F] = {3, "unused"};
  }
};

TEST_P(CheckedFailure, IsTracedReportedAndFailsTheRun) {
  const TFailureCase& c = GetParam();
  EXPECT_FALSE(CheckResult(settings, c.code, "  Unit Connection\t"));
  EXPECT_EQ(Trace(), trace::StepFailed("Unit Connection", c.error));
  EXPECT_EQ(sys.FlushOut(), ErrorXml("Unit Connection: " + c.error));
  EXPECT_TRUE(settings.RunFailed);
}

INSTANTIATE_TEST_SUITE_P(CheckResultTest, CheckedFailure,
                         ::testing::Values(TFailureCase{-1, "SPS Library Error (-1)"},
                                           TFailureCase{-2, "SPS Library Error (-1)"},
                                           TFailureCase{0x00C00000, "SPS CPU : Item not available"},
                                           TFailureCase{0x0001006F,
                                                        "SPS LIB : Error getting text"}));

TEST(ClassifyResultRule, SortsEachCodeIntoOneClass) {
  struct TCase {
    int code;
    TResultClass expected;
  };
  for (const auto& c : std::vector<TCase>{
           {0, TResultClass::rcSuccess},
           {-1, TResultClass::rcClientError},
           {-2, TResultClass::rcClientError},
           {0x00000068, TResultClass::rcTransport},  // TCP : Connection reset by peer
           {0x00030000, TResultClass::rcTransport},  // ISO : Bad PDU format
           {0x000A006E, TResultClass::rcTransport},  // ISO recv error with TCP time-out
           {0x00C0006E, TResultClass::rcTransport},  // a client code above a transport one
           // Each of the ten refusals that Snap7 makes of a CPU's return code.
           {0x00900000, TResultClass::rcCpuRefusal},   // CPU : Address out of range
           {0x00A00000, TResultClass::rcCpuRefusal},   // CPU : Invalid Transport size
           {0x00B00000, TResultClass::rcCpuRefusal},   // CPU : Data size mismatch
           {0x00C00000, TResultClass::rcCpuRefusal},   // CPU : Item not available
           {0x00D00000, TResultClass::rcCpuRefusal},   // CPU : Invalid value supplied
           {0x01400000, TResultClass::rcCpuRefusal},   // CPU : Function not available
           {0x01D00000, TResultClass::rcCpuRefusal},   // CPU : not authorized
           {0x01E00000, TResultClass::rcCpuRefusal},   // CPU : Invalid password
           {0x01F00000, TResultClass::rcCpuRefusal},   // CPU : No password to set or clear
           {0x02300000, TResultClass::rcCpuRefusal},   // function refused by CPU
           {0x00800000, TResultClass::rcClientError},  // CLI : invalid CPU answer
           {0x00700000, TResultClass::rcClientError},  // total data exceeds the PDU size
           {0x02200000, TResultClass::rcClientError},  // CLI : buffer too small
           {0x02100000, TResultClass::rcClientError},  // CLI : Partial data read
           {0x00100000, TResultClass::rcClientError},  // error in PDU negotiation
           {0x00C00001, TResultClass::rcTransport},
           {0x7FF00000, TResultClass::rcClientError},  // a code Snap7 does not know
       }) {
    EXPECT_EQ(ClassifyResult(c.code), c.expected) << std::hex << c.code;
  }
}

}  // namespace
}  // namespace szl::test
