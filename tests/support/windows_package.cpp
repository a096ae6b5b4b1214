#include "windows_package.h"

#include <sys/stat.h>

#include "support/process.h"

namespace szl::test {

std::string WindowsBuildMissing() { return SZL_WINDOWS_BUILD_MISSING; }

std::string WindowsSensorMissing() {
  const std::string build = WindowsBuildMissing();
  return build.empty() ? SZL_WINE_MISSING : build;
}

std::filesystem::path UnpackWindowsPackage(const std::filesystem::path& dir, std::string& error) {
  std::filesystem::create_directories(dir);
  ProcessResult unzip = RunProcess({SZL_CMAKE, "-E", "tar", "xf", SZL_WINDOWS_PACKAGE},
                                   {.working_dir = dir.string()});
  if (unzip.exit_code != 0) {
    error = std::string(SZL_WINDOWS_PACKAGE) + ": " + unzip.err;
    return {};
  }
  return dir / SZL_WINDOWS_PACKAGE_NAME;
}

std::filesystem::path SharedWinePrefixPath() {
  // Wine's server makes the sockets of the programs it serves in its own network namespace, so
  // each namespace has a prefix of its own: one for all tests run as root, one a test where each
  // runs in a namespace of its own (see support/in-netns.sh).
  struct stat network {};
  const std::string name =
      ::stat("/proc/self/ns/net", &network) == 0 ? std::to_string(network.st_ino) : "unknown";
  return std::filesystem::path(SZL_WINE_SHARED_PREFIXES) / ("net-" + name);
}

}  // namespace szl::test
