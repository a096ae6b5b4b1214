#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/fault.h"

namespace szl::test {
namespace {

class MemorySource final : public TByteSource {
 public:
  MemorySource(const std::string& content, bool fail) : content_(content), fail_(fail) {}
  size_t Read(char* buffer, size_t capacity) override {
    if (fail_) throw TFault("cannot read: I/O error");
    // Small chunks, so line ends and CR LF pairs fall across reads.
    size_t n = std::min({capacity, content_.size() - pos_, size_t{7}});
    std::memcpy(buffer, content_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string content_;
  bool fail_;
  size_t pos_ = 0;
};

class MemoryTextFile final : public TTextFile {
 public:
  explicit MemoryTextFile(std::string& content) : content_(content) {}
  void WriteLine(std::string_view text) override { content_.append(text).append("\r\n"); }

 private:
  std::string& content_;
};

}  // namespace

std::unique_ptr<TByteSource> MemoryPlatform::OpenRead(const std::string& path) {
  opened.push_back(path);
  if (!files.count(path) || unopenable.count(path)) throw TFault("cannot open " + path);
  return std::make_unique<MemorySource>(files[path], unreadable.count(path) > 0);
}

std::unique_ptr<TTextFile> MemoryPlatform::CreateText(const std::string& path) {
  if (uncreatable.count(path)) return nullptr;
  files[path].clear();
  return std::make_unique<MemoryTextFile>(files[path]);
}

void MemoryPlatform::WriteStdout(std::string_view bytes) {
  if (fail_stdout) throw TFault("cannot write standard output: broken pipe");
  out.append(bytes);
}

}  // namespace szl::test
