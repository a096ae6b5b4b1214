#include "platform/posix_path.h"

#include <gtest/gtest.h>

namespace szl::test {
namespace {

TEST(PosixPath, WindowsTextsOnAPosixFileSystem) {
  struct TCase {
    std::string path, native;
  };
  for (const auto& c : std::vector<TCase>{
           {"C:\\Prtg_Path.Txt", "/drives/c/Prtg_Path.Txt"},
           {"E:\\Custom Sensors\\ExeXml\\P.Prf", "/drives/e/Custom Sensors/ExeXml/P.Prf"},
           {"e:", "/drives/e"},
           {"D:relative", "/drives/d/relative"},
           {"/home/probe\\P.Prf", "/home/probe/P.Prf"},
           {"/home/probe\\", "/home/probe/"},
           {"\\\\server\\share", "//server/share"},
           {"1:\\x", "1:/x"},
       }) {
    EXPECT_EQ(PosixPathOf(c.path, "/drives"), c.native) << c.path;
  }
}

}  // namespace
}  // namespace szl::test
