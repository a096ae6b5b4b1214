// The Windows release zip that the test build cross-builds (<build>/windows), for the tests that
// run its szl-sensor.exe under Wine, and why they cannot run where it or Wine is missing.
#pragma once

#include <filesystem>
#include <string>

namespace szl::test {

// Why there is no Windows package to test ("" when there is): no cross-compiler, or no Snap7
// sources to build it from.
std::string WindowsBuildMissing();
// Why the Windows sensor cannot run here ("" when it can): no package, or no Wine.
std::string WindowsSensorMissing();

// Unpacks the zip into `dir` (made when missing) and gives back the package's folder, which
// holds szl-sensor.exe with snap7.dll beside it, as a user installs them. Empty on failure, with
// the reason in `error`.
std::filesystem::path UnpackWindowsPackage(const std::filesystem::path& dir, std::string& error);

// The Wine prefix that the test runs of the Windows sensor share where they need no prefix, C:
// drive or network of their own (see WinePrefix::Shared): one for each network namespace.
std::filesystem::path SharedWinePrefixPath();

}  // namespace szl::test
