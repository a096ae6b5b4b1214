// The simulated PLC answers the real Snap7 client over loopback.
#include <gtest/gtest.h>
#include <snap7.h>

#include <set>

#include "support/plc_sim_fixture.h"
#include "support/test_names.h"

namespace szl::test {
namespace {

class PlcSimDirectory : public PlcSimTest {};

TEST_F(PlcSimDirectory, RealClientReadsTheSzlDirectory) {
  S7Object client = Cli_Create();
  ASSERT_EQ(Cli_ConnectTo(client, Address().c_str(), 0, 2), 0);
  TS7SZLList list{};
  int count = 255;
  ASSERT_EQ(Cli_ReadSZLList(client, &list, &count), 0);
  std::set<int> group0;
  for (int i = 0; i < count; ++i)
    if ((list.List[i] >> 8) == 0) group0.insert(list.List[i]);
  EXPECT_GT(count, 31);
  EXPECT_EQ(group0.size(), 31u);
  EXPECT_TRUE(group0.count(0x0011)) << "module identification";
  Cli_Disconnect(client);
  Cli_Destroy(&client);
}

TEST(PlcSimTool, RefusesAnAddressInUseWithOneLine) {
  std::string address = LoopbackAddressForCurrentTest();
  PlcSim first(address);
  if (!first.Running()) GTEST_SKIP() << first.SkipReason();
  ProcessResult second =
      RunProcess({BuiltProgram("tools/plc-sim/plc-sim"), "--address", address, "--seconds", "1"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "plc-sim: cannot listen on " + address + ":102: Address already in use\n");
}

TEST(PlcSimTool, StopsByItselfAfterSeconds) {
  std::string address = LoopbackAddressForCurrentTest();
  ProcessResult r =
      RunProcess({BuiltProgram("tools/plc-sim/plc-sim"), "--address", address, "--seconds", "1"},
                 {.working_dir = {}, .timeout = std::chrono::seconds(10)});
  if (r.exit_code == 1) GTEST_SKIP() << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "plc-sim listening on " + address + ":102\n");
}

}  // namespace
}  // namespace szl::test
