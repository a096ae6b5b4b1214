// The POSIX platform against the real file system, for what the in-memory platform cannot show:
// what the system calls are handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/fault.h"
#include "platform/platform.h"

namespace szl::test {
namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadAll(TByteSource& source) {
  std::string bytes;
  char buffer[3];
  for (size_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

class PosixPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "szl-posix-platform-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  fs::path dir_;
  std::unique_ptr<TPlatform> system_ = CreateSystemPlatform(0, nullptr);
};

// The system would take the text only up to the NUL: the file there is neither found, read nor
// emptied.
TEST_F(PosixPlatform, PathWithANulReachesNoFile) {
  const std::string victim = Write("victim.txt", "keep\n");
  ASSERT_TRUE(system_->FileExists(victim));
  const std::string path = victim + std::string("\0/Profiler.Trc", 14);
  EXPECT_FALSE(system_->FileExists(path));
  EXPECT_THROW(system_->OpenRead(path), TFault);
  EXPECT_EQ(system_->CreateText(path), nullptr);
  EXPECT_EQ(ReadAll(victim), "keep\n");
}

TEST_F(PosixPlatform, LongerFileIsReadFromItsLastBytes) {
  const std::string path = Write("ten.txt", "0123456789");
  std::unique_ptr<TByteSource> cut = system_->OpenRead(path);
  EXPECT_TRUE(cut->SkipToLast(4));
  EXPECT_EQ(ReadAll(*cut), "6789");
  std::unique_ptr<TByteSource> whole = system_->OpenRead(path);
  EXPECT_FALSE(whole->SkipToLast(10));
  EXPECT_EQ(ReadAll(*whole), "0123456789");
}

}  // namespace
}  // namespace szl::test
