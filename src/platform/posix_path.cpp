#include "platform/posix_path.h"

#include <cctype>

namespace szl {

std::string PosixPathOf(const std::string& path, const std::string& drive_root) {
  std::string native;
  size_t from = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    native =
        drive_root + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    from = 2;
    if (path.size() > 2 && path[2] != '\\' && path[2] != '/') native += '/';
  }
  for (size_t i = from; i < path.size(); ++i) native += path[i] == '\\' ? '/' : path[i];
  return native;
}

}  // namespace szl
