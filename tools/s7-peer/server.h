// The scripted peer's sockets: one listening socket on port 102 of one IPv4 address, one client
// connection at a time, each whole frame handed to the Responder and its steps carried out.
#pragma once

#include <string>

#include "responder.h"

namespace s7peer {

struct TServeOptions {
  std::string Address = "127.0.0.1";
  int Seconds = 600;    // ends by itself after this long, whatever happens
  int Connections = 0;  // ends after this many connections have ended; 0: no such bound
  std::string LogPath;  // one line per connection, request and change to an answer
};

// Listens, prints "s7-peer listening on ADDRESS:102" and serves until SIGTERM or SIGINT or a
// bound. Returns the process's exit code: 0, or 1 after a one-line message when it cannot
// listen or cannot open its log.
int Serve(const TServeOptions& options, TResponder& responder);

}  // namespace s7peer
