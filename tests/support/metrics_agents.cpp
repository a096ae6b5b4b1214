#include "metrics_agents.h"

#include <thread>

namespace szl::test {

TZabbixValue TestZabbixItem(const std::string& agent, const std::filesystem::path& config,
                            const std::string& key, std::chrono::milliseconds timeout) {
  const ProcessResult r = RunProcess({agent, "-c", config.string(), "-t", key},
                                     {.working_dir = {}, .timeout = timeout});
  TZabbixValue got;
  got.output = r.out + r.err;
  if (r.timed_out) got.output += "\n(the agent was still running at the test's bound)";
  // The key, blanks to a width of 45, then "[type|value]" and a line end.
  if (r.out.rfind(key, 0) != 0) return got;
  const size_t open = r.out.find_first_not_of(' ', key.size());
  std::string rest = open == std::string::npos ? "" : r.out.substr(open);
  while (!rest.empty() && rest.back() == '\n') rest.pop_back();
  if (rest.size() < 4 || rest[0] != '[' || rest[2] != '|' || rest.back() != ']') return got;
  got.type = rest.substr(1, 1);
  got.value = rest.substr(3, rest.size() - 4);
  return got;
}

NodeExporter::NodeExporter(const std::string& exporter, const std::string& address,
                           const std::filesystem::path& textfile_dir)
    : address_(address) {
  // The exporter logs to standard error only; the shell's line says that it was started.
  const std::vector<std::string> argv = {
      "/bin/sh",
      "-c",
      "echo started && exec \"$0\" \"$@\"",
      exporter,
      "--web.listen-address=" + address + ":" + std::to_string(kPort),
      "--collector.disable-defaults",
      "--collector.textfile",
      "--collector.textfile.directory=" + textfile_dir.string()};
  std::string line;
  std::string err;
  if (!process_.Start(argv, std::chrono::seconds(10), line, err)) {
    error_ = exporter + " did not start: " + err;
    return;
  }
  // Ready once it serves /metrics.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const THttpAnswer answer = Scrape();
    if (answer.status == 200) return;
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = exporter + " served no /metrics within 10 s: " + answer.error;
      process_.Stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

THttpAnswer NodeExporter::Scrape() const { return HttpGet(address_, kPort, "/metrics"); }

}  // namespace szl::test
