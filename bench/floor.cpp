// szl-floor: the library's share of a sensor run and nothing else. It makes exactly the Snap7
// calls that the sensor makes for a run against an S7 CPU (connection type, connect by rack and
// slot, connected flag, PDU lengths, clock, directory, every SZL of the group, disconnect) with
// no profile, output or trace, so that the benchmark can set the sensor's cost beside it.
//
//   szl-floor ADDRESS [RACK SLOT [GROUP]]      (rack 0, slot 2, group 0 by default)
//
// Exit code 0 when every call succeeded, 1 otherwise: a floor that did less work than the
// sensor would make the sensor look slow.
#include <snap7.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Static, as the sensor's heap buffers are: neither is counted twice in the peak memory.
TS7SZLList g_list;
TS7SZL g_szl;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: szl-floor ADDRESS [RACK SLOT [GROUP]]\n");
    return 2;
  }
  const int rack = argc >= 4 ? std::atoi(argv[2]) : 0;
  const int slot = argc >= 4 ? std::atoi(argv[3]) : 2;
  const int group = argc == 5 ? std::atoi(argv[4]) : 0;

  S7Object client = Cli_Create();
  bool ok = Cli_SetConnectionType(client, 1) == 0;  // PG, the sensor's default
  ok = Cli_ConnectTo(client, argv[1], rack, slot) == 0 && ok;
  int connected = 0;
  ok = Cli_GetConnected(client, &connected) == 0 && connected != 0 && ok;
  if (ok) {
    int requested = 0;
    int negotiated = 0;
    Cli_GetPduLength(client, &requested, &negotiated);
    tm clock{};
    ok = Cli_GetPlcDateTime(client, &clock) == 0;
    int count = 255;
    if (Cli_ReadSZLList(client, &g_list, &count) == 0 && count >= 0 && count <= 255) {
      for (int k = 0; k < count; ++k) {
        const int id = g_list.List[k];
        if ((id >> 8) != group) continue;
        int size = static_cast<int>(sizeof(TS7SZL));
        // A positive code is the PLC's "no such list", which the sensor reports as 0 bytes.
        ok = Cli_ReadSZL(client, id, 0, &g_szl, &size) >= 0 && ok;
      }
    } else {
      ok = false;
    }
    Cli_Disconnect(client);
  }
  Cli_Destroy(&client);
  return ok ? 0 : 1;
}
