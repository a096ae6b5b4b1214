#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace szl::test {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string BuiltProgram(const std::string& name) {
  return std::string(SZL_BUILD_DIR) + "/" + name;
}

std::optional<std::chrono::steady_clock::duration> TimeFromMakingToLastChange(
    const std::filesystem::path& path) {
  struct statx x {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &x) != 0 ||
      !(x.stx_mask & STATX_BTIME))
    return std::nullopt;
  const auto at = [](const statx_timestamp& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(at(x.stx_mtime) -
                                                                         at(x.stx_btime));
}

}  // namespace szl::test
