// The real agents of two monitoring servers, for the tests of the sensor's Zabbix and
// Prometheus documents: the Zabbix agent 6.0 asked for one item by `zabbix_agentd -t`, and
// Prometheus' node exporter serving a textfile folder of the test's own on a loopback address.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "http_get.h"
#include "process.h"

namespace szl::test {

// What `zabbix_agentd -t KEY` answered: "KEY   [t|VALUE]", the type letter and the value.
struct TZabbixValue {
  std::string type;    // "t" for a text, "m" for a message of the agent's own (not supported)
  std::string value;   // as the agent keeps it: its trailing line ends dropped
  std::string output;  // the agent's whole output, for the test's messages
};

// Asks `agent` for `key` with the configuration file `config`; the timeout is the test's bound
// on the agent, whose own is the configuration's Timeout.
TZabbixValue TestZabbixItem(const std::string& agent, const std::filesystem::path& config,
                            const std::string& key, std::chrono::milliseconds timeout);

// The node exporter with only its textfile collector on, reading `textfile_dir`, listening on
// `address`:9100; stopped when this object ends.
class NodeExporter {
 public:
  NodeExporter(const std::string& exporter, const std::string& address,
               const std::filesystem::path& textfile_dir);
  bool Running() const { return error_.empty(); }
  // Why it does not run, for the test's failure message.
  const std::string& Error() const { return error_; }
  // GET /metrics.
  THttpAnswer Scrape() const;

  static constexpr int kPort = 9100;

 private:
  std::string address_;
  std::string error_;
  BackgroundProcess process_;
};

}  // namespace szl::test
