#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/fault.h"

namespace szl::test {
namespace {

class MemoryTextFile final : public TTextFile {
 public:
  explicit MemoryTextFile(std::string& content) : content_(content) {}
  void WriteLine(std::string_view text) override { content_.append(text).append("\r\n"); }

 private:
  std::string& content_;
};

}  // namespace

size_t ChunkSource::Read(char* buffer, size_t capacity) {
  if (fail_) throw TFault("cannot read: I/O error");
  size_t n = std::min({capacity, chunk_, content_.size() - pos_});
  std::memcpy(buffer, content_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::unique_ptr<TByteSource> MemoryPlatform::OpenRead(const std::string& path) {
  opened.push_back(path);
  if (!files.count(path) || unopenable.count(path)) throw TFault("cannot open " + path);
  return std::make_unique<ChunkSource>(files[path], 7, unreadable.count(path) > 0);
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
