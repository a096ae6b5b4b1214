// A plain HTTP/1.0 GET over loopback, for the tests that read what a real server serves (the
// node exporter's /metrics).
#pragma once

#include <chrono>
#include <string>

namespace szl::test {

struct THttpAnswer {
  int status = 0;    // 0: no answer; `error` says why
  std::string body;  // after the header, byte for byte
  std::string error;
};

THttpAnswer HttpGet(const std::string& address, int port, const std::string& path,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace szl::test
