#include "files.h"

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

}  // namespace szl::test
