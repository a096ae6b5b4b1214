// Standard output's one buffer: when its bytes reach the system, and that they do so unchanged.
#include "platform/stdout_buffer.h"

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
    std::function<void(TStdoutBuffer&)> step;
    std::string call;
  };
  for (const auto& c : std::vector<TCase>{
           {"pause", [](TStdoutBuffer& b) { b.FlushAndPause(2000); }, "pause:2000"},
           {"standard error", [](TStdoutBuffer& b) { b.FlushAndWriteStderr("fault\n"); },
            "err:fault\n"},
           {"flush", [](TStdoutBuffer& b) { b.Flush(); }, ""},
       }) {
    MemoryPlatform sys;
    TStdoutBuffer out(sys);
    out.Write("\r\n");
    out.Write("<Prtg>\r\n");
    EXPECT_EQ(sys.calls, Calls{}) << c.name;
    c.step(out);
    Calls expected = {"out:\r\n<Prtg>\r\n"};
    if (!c.call.empty()) expected.push_back(c.call);
    EXPECT_EQ(sys.calls, expected) << c.name;
    // Nothing is held now: the same step again writes nothing to standard output.
    c.step(out);
    if (!c.call.empty()) expected.push_back(c.call);
    EXPECT_EQ(sys.calls, expected) << c.name;
  }
}

TEST(StdoutBuffer, FullBufferIsWrittenAndTheBytesStayInOrder) {
  MemoryPlatform sys;
  TStdoutBuffer out(sys);
  std::string written;
  // Lines of 1000 bytes: the 66th no longer fits beside the 65 before it.
  for (int i = 0; i < 150; ++i) {
    std::string line(998, static_cast<char>('a' + i % 26));
    line += "\r\n";
    out.Write(line);
    written += line;
  }
  // Larger than the whole buffer: the held bytes go first, then these in one write.
  const std::string big(TStdoutBuffer::kCapacity + 1, 'z');
  out.Write(big);
  written += big;
  out.Write("end\r\n");
  out.Flush();
  written += "end\r\n";

  EXPECT_EQ(sys.flushed_out, written);
  ASSERT_EQ(sys.calls.size(), 5u);
  EXPECT_EQ(sys.calls[0].size(), 4 + 65 * 1000u);
  EXPECT_EQ(sys.calls[1].size(), 4 + 65 * 1000u);
  EXPECT_EQ(sys.calls[2].size(), 4 + 20 * 1000u);
  EXPECT_EQ(sys.calls[3], "out:" + big);
  EXPECT_EQ(sys.calls[4], "out:end\r\n");
}

TEST(StdoutBuffer, FailedFlushDropsItsBytes) {
  MemoryPlatform sys;
  TStdoutBuffer out(sys);
  sys.fail_stdout = true;
  out.Write("lost\r\n");
  EXPECT_THROW(out.Flush(), TFault);
  // The report of the fault does not run into the same bytes again.
  out.FlushAndWriteStderr("szl-sensor: cannot write standard output: broken pipe\n");
  EXPECT_EQ(sys.calls,
            (Calls{"out:lost\r\n", "err:szl-sensor: cannot write standard output: broken pipe\n"}));
}

}  // namespace
}  // namespace szl::test
