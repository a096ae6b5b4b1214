#include "sensor_dir.h"

#include <filesystem>
#include <fstream>

#include "files.h"

namespace szl::test {
namespace fs = std::filesystem;

SensorDir::SensorDir(std::string path, const std::string& sensor) : path_(std::move(path)) {
  fs::remove_all(path_);
  fs::create_directories(path_);
  fs::create_symlink(sensor, File("szl-sensor"));
}

void SensorDir::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(File(name), std::ios::binary) << content;
}

std::string SensorDir::ReadFile(const std::string& name) const { return ReadWholeFile(File(name)); }

bool SensorDir::Exists(const std::string& name) const { return fs::exists(File(name)); }

ProcessResult SensorDir::Run(const std::vector<std::string>& args,
                             std::chrono::milliseconds timeout) const {
  ProcessOptions options;
  options.timeout = timeout;
  return Run(args, options);
}

ProcessResult SensorDir::Run(const std::vector<std::string>& args, ProcessOptions options) const {
  std::vector<std::string> argv = {File("szl-sensor")};
  argv.insert(argv.end(), args.begin(), args.end());
  options.working_dir = path_;
  return RunProcess(argv, options);
}

std::string S7Profile(const std::string& address, const std::vector<std::string>& extra) {
  std::string p = "IP-Addr....: " + address + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";
  for (const auto& line : extra) p += line + "\r\n";
  return p;
}

}  // namespace szl::test
