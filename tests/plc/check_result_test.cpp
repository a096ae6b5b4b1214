#include "plc/check_result.h"

#include <gtest/gtest.h>

#include "support/run_fixture.h"

namespace szl::test {
namespace {

class CheckResultTest : public RunFixture {
 protected:
  void SetUp() override { TraceInto(); }
};

TEST_F(CheckResultTest, SuccessTracesTheUntrimmedStepAndReportsNothing) {
  EXPECT_TRUE(CheckResult(settings, 0, " Unit Connection "));
  EXPECT_EQ(Trace(), "12:34:56 SPS  Unit Connection : OK\r\n");
  EXPECT_EQ(sys.Out(), "");
  EXPECT_FALSE(settings.RunFailed);
  EXPECT_TRUE(Fake().calls.empty()) << "no error text is asked for";
}

TEST_F(CheckResultTest, FailuresTraceReportAndFailTheRun) {
  Fake().error_texts[0x00C00000] = {0, std::string(" CPU : Item not available\r\n\0", 29)};
  Fake().error_texts[0x0001006F] = {3, "unused"};
  struct TCase {
    int code;
    std::string error;
  };
  for (const auto& c : std::vector<TCase>{{-1, "SPS Library Error (-1)"},
                                          {-2, "SPS Library Error (-1)"},
                                          {0x00C00000, "SPS CPU : Item not available"},
                                          {0x0001006F, "SPS LIB : Error getting text"}}) {
    sys.files[trace_path].clear();
    sys.Out().clear();
    settings.RunFailed = false;
    EXPECT_FALSE(CheckResult(settings, c.code, "  Unit Connection\t"));
    EXPECT_EQ(Trace(), "12:34:56 SPS Unit Connection --> " + c.error + "\r\n");
    EXPECT_EQ(sys.Out(), "<Error>1</Error>\r\n<Text>Unit Connection: " + c.error + "</Text>\r\n\r\n");
    EXPECT_TRUE(settings.RunFailed);
  }
}

}  // namespace
}  // namespace szl::test
