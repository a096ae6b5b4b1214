// s7-peer: a scripted S7 peer for tests, on port 102 of one IPv4 address (loopback only in our
// tests). It speaks enough ISO-on-TCP and S7 for Snap7's client (connection, PDU negotiation,
// clock, SZL directory and SZLs, answers split over several PDUs) and answers as its scenario
// says, faults included: see scenario.h for the directives.
//
//   s7-peer --address 127.0.0.5 'ids 0x0011,0x0012; on id=0x0012 error=0x0A'
//   s7-peer --address 127.0.0.5 --scenario faults.txt --log peer.log --seconds 30
//   s7-peer --address 127.0.0.5 'fuzz 1234'        # replays hostile-peer fuzz run 1234
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "responder.h"
#include "scenario.h"
#include "server.h"

namespace {

void PrintUsage() {
  std::fprintf(stderr,
               "usage: s7-peer [--address IPv4] [--seconds N] [--connections N] [--log FILE]\n"
               "               [--scenario FILE] [DIRECTIVE[; DIRECTIVE...]]...\n"
               "  --address      IPv4 address to listen on, port 102 (default 127.0.0.1)\n"
               "  --seconds      stop by itself after N seconds (default 600)\n"
               "  --connections  stop after N client connections have ended\n"
               "  --log          write one line per connection, request and changed answer\n"
               "  --scenario     read directives from FILE, one a line, # for comments\n"
               "directives: ids LIST | size ID|* BYTES | pdu N | clock DATE TIME |\n"
               "            on WHEN ACTION... | fuzz SEED [PERCENT]\n");
}

bool PositiveNumber(const char* text, int& value) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n <= 0 || n > 1000000) return false;
  value = static_cast<int>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  s7peer::TServeOptions options;
  s7peer::TScenario scenario;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--address" && has_value) {
      options.Address = argv[++i];
    } else if (arg == "--seconds" && has_value) {
      if (!PositiveNumber(argv[++i], options.Seconds)) {
        std::fprintf(stderr, "s7-peer: --seconds takes a positive whole number\n");
        return 2;
      }
    } else if (arg == "--connections" && has_value) {
      if (!PositiveNumber(argv[++i], options.Connections)) {
        std::fprintf(stderr, "s7-peer: --connections takes a positive whole number\n");
        return 2;
      }
    } else if (arg == "--log" && has_value) {
      options.LogPath = argv[++i];
    } else if (arg == "--scenario" && has_value) {
      std::ifstream in(argv[++i]);
      if (!in) {
        std::fprintf(stderr, "s7-peer: cannot read %s\n", argv[i]);
        return 2;
      }
      int line_number = 0;
      for (std::string line; std::getline(in, line);) {
        ++line_number;
        if (!s7peer::AddDirectives(scenario, line, error)) {
          std::fprintf(stderr, "s7-peer: %s:%d: %s\n", argv[i], line_number, error.c_str());
          return 2;
        }
      }
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-') {
      if (!s7peer::AddDirectives(scenario, arg, error)) {
        std::fprintf(stderr, "s7-peer: %s\n", error.c_str());
        return 2;
      }
    } else {
      PrintUsage();
      return 2;
    }
  }
  s7peer::TResponder responder(scenario);
  return s7peer::Serve(options, responder);
}
