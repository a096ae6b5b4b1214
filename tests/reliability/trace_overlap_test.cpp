// Two traced runs in one base directory at the same moment, as when an admin traces two sensors
// at once: the trace file holds whole lines of the two runs and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/s7_peer.h"
#include "support/sensor_dir.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

std::set<std::string> LinesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TEST(TraceOverlap, TwoRunsAtOnceLeaveOnlyWholeLines) {
  // Each peer answers every SZL read 10 ms late, so that run A traces for a third of a second
  // and run B, started 0.1 s later, empties the file and writes while A still writes.
  const std::string a_address = LoopbackAddressForCurrentTest(1);
  const std::string b_address = LoopbackAddressForCurrentTest(2);
  S7Peer a_peer(a_address, {"ids 0x0011-0x0030; on szl delay=10"});
  S7Peer b_peer(b_address, {"ids 0x0111-0x0120; on szl delay=10"});
  if (!a_peer.Running()) GTEST_SKIP() << a_peer.SkipReason();
  if (!b_peer.Running()) GTEST_SKIP() << b_peer.SkipReason();
  SensorDir dir;
  dir.WriteFile("A.Prf", S7Profile(a_address));
  dir.WriteFile("B.Prf", S7Profile(b_address));

  // Each run alone, for the lines a whole run writes and the output it gives.
  const ProcessResult a_alone = dir.Run({"A.Prf", "Group=0", "Profiler.Prf"});
  std::set<std::string> whole = LinesOf(WithoutTimeStamps(dir.ReadFile("Profiler.Trc")));
  const ProcessResult b_alone = dir.Run({"B.Prf", "Group=1", "Profiler.Prf"});
  std::set<std::string> b_lines = LinesOf(WithoutTimeStamps(dir.ReadFile("Profiler.Trc")));
  whole.insert(b_lines.begin(), b_lines.end());
  ASSERT_NE(a_alone.out.find("<Text>(SPS) : SZL-Listing / Group=0</Text>"), std::string::npos);
  ASSERT_NE(b_alone.out.find("<Text>(SPS) : SZL-Listing / Group=1</Text>"), std::string::npos);

  ProcessResult both =
      RunProcess({"/bin/sh", "-c",
                  "./szl-sensor A.Prf Group=0 Profiler.Prf >A.out & "
                  "(sleep 0.1; exec ./szl-sensor B.Prf Group=1 Profiler.Prf >B.out) & wait"},
                 {.working_dir = dir.Path()});
  ASSERT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(dir.ReadFile("A.out"), a_alone.out);
  EXPECT_EQ(dir.ReadFile("B.out"), b_alone.out);

  const std::string trace = dir.ReadFile("Profiler.Trc");
  EXPECT_EQ(trace.find('\0'), std::string::npos) << "no byte is written at a stale offset";
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace.substr(trace.size() - 2), "\r\n");
  size_t endings = 0;
  for (const std::string& line : LinesOf(WithoutTimeStamps(trace))) {
    EXPECT_EQ(whole.count(line), 1u) << "split or merged: " << line;
  }
  const std::string ending = trace::Ending();
  const std::string lines = WithoutTimeStamps(trace);
  for (size_t at = lines.find(ending); at != std::string::npos; at = lines.find(ending, at + 1))
    ++endings;
  EXPECT_EQ(endings, 2u) << "both runs wrote after the later one had emptied the file";
}

}  // namespace
}  // namespace szl::test
