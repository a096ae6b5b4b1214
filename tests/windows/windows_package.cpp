#include "windows_package.h"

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

std::filesystem::path SharedWinePrefixPath() { return SZL_WINE_SHARED_PREFIX; }

}  // namespace szl::test
