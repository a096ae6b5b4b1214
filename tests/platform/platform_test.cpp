// Standard output's one buffer: when its bytes reach the system, and that they do so unchanged.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fault.h"
#include "support/memory_platform.h"

namespace szl::test {
namespace {

using Calls = std::vector<std::string>;

TEST(StdoutBuffer, HeldUntilAPauseStandardErrorOrAFlush) {
  struct TCase {
    std::string name;
    std::function<void(TPlatform&)> step;
    std::string call;
  };
  for (const auto& c : std::vector<TCase>{
           {"pause", [](TPlatform& p) { p.Pause(2000); }, "pause:2000"},
           {"standard error", [](TPlatform& p) { p.WriteStderr("fault\n"); }, "err:fault\n"},
           {"flush", [](TPlatform& p) { p.FlushStdout(); }, ""},
       }) {
    MemoryPlatform sys;
    sys.WriteStdout("\r\n");
    sys.WriteStdout("<Prtg>\r\n");
    EXPECT_EQ(sys.calls, Calls{}) << c.name;
    c.step(sys);
    Calls expected = {"out:\r\n<Prtg>\r\n"};
    if (!c.call.empty()) expected.push_back(c.call);
    EXPECT_EQ(sys.calls, expected) << c.name;
    // Nothing is held now: the same step again writes nothing to standard output.
    c.step(sys);
    if (!c.call.empty()) expected.push_back(c.call);
    EXPECT_EQ(sys.calls, expected) << c.name;
  }
}

TEST(StdoutBuffer, FullBufferIsWrittenAndTheBytesStayInOrder) {
  MemoryPlatform sys;
  std::string written;
  // Lines of 1000 bytes: the 66th no longer fits beside the 65 before it.
  for (int i = 0; i < 150; ++i) {
    std::string line(998, static_cast<char>('a' + i % 26));
    line += "\r\n";
    sys.WriteStdout(line);
    written += line;
  }
  // Larger than the whole buffer: the held bytes go first, then these in one write.
  const std::string big(TPlatform::kStdoutCapacity + 1, 'z');
  sys.WriteStdout(big);
  written += big;
  sys.WriteStdout("end\r\n");
  sys.FlushStdout();
  written += "end\r\n";

  EXPECT_EQ(sys.out, written);
  ASSERT_EQ(sys.calls.size(), 5u);
  EXPECT_EQ(sys.calls[0].size(), 4 + 65 * 1000u);
  EXPECT_EQ(sys.calls[1].size(), 4 + 65 * 1000u);
  EXPECT_EQ(sys.calls[2].size(), 4 + 20 * 1000u);
  EXPECT_EQ(sys.calls[3], "out:" + big);
  EXPECT_EQ(sys.calls[4], "out:end\r\n");
}

TEST(StdoutBuffer, FailedFlushDropsItsBytes) {
  MemoryPlatform sys;
  sys.fail_stdout = true;
  sys.WriteStdout("lost\r\n");
  EXPECT_THROW(sys.FlushStdout(), TFault);
  // The report of the fault does not run into the same bytes again.
  sys.WriteStderr("szl-sensor: cannot write standard output: broken pipe\n");
  EXPECT_EQ(sys.calls,
            (Calls{"out:lost\r\n", "err:szl-sensor: cannot write standard output: broken pipe\n"}));
}

}  // namespace
}  // namespace szl::test
