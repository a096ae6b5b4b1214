#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/fault.h"

namespace szl::test {
namespace {

class MemoryTextFile final : public TTextFile {
 public:
  MemoryTextFile(std::string& content, int line_limit)
      : content_(content), lines_left_(line_limit) {}
  void WriteLine(std::string_view text) override {
    if (lines_left_-- == 0) throw TFault("cannot write trace: disk full");
    content_.append(text).append("\r\n");
  }

 private:
  std::string& content_;
  int lines_left_;  // negative: no limit
};

}  // namespace

size_t ChunkSource::Read(char* buffer, size_t capacity) {
  if (fail_) throw TFault("cannot read: I/O error");
  size_t n = std::min({capacity, chunk_, content_.size() - pos_});
  std::memcpy(buffer, content_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool ChunkSource::SkipToLast(size_t count) {
  if (fail_) throw TFault("cannot read: I/O error");
  if (content_.size() <= count) return false;
  pos_ = content_.size() - count;
  return true;
}

std::unique_ptr<TByteSource> MemoryPlatform::OpenRead(const std::string& path) {
  opened.push_back(path);
  if (!FileExists(path) || unopenable.count(path)) throw TFault("cannot open " + path);
  return std::make_unique<ChunkSource>(files[path], 7, unreadable.count(path) > 0);
}

std::unique_ptr<TTextFile> MemoryPlatform::CreateText(const std::string& path) {
  if (!CanNameFile(path) || uncreatable.count(path)) return nullptr;
  files[path].clear();
  auto limit = line_limits.find(path);
  return std::make_unique<MemoryTextFile>(files[path],
                                          limit == line_limits.end() ? -1 : limit->second);
}

std::string& MemoryPlatform::FlushOut() {
  for (TStdoutBuffer* buffer : buffers_) buffer->Flush();
  return flushed_out;
}

void MemoryPlatform::StopWritingAtTerminatingSignal(TStdoutBuffer& buffer) {
  buffers_.erase(std::find(buffers_.begin(), buffers_.end(), &buffer));
}

void MemoryPlatform::WriteStdout(std::string_view bytes) {
  calls.push_back("out:" + std::string(bytes));
  if (fail_stdout) throw TFault("cannot write standard output: broken pipe");
  flushed_out.append(bytes);
}

void MemoryPlatform::WriteStderr(std::string_view bytes) {
  calls.push_back("err:" + std::string(bytes));
  err.append(bytes);
}

void MemoryPlatform::Pause(int milliseconds) {
  calls.push_back("pause:" + std::to_string(milliseconds));
  pauses.push_back(milliseconds);
  elapsed_ms += milliseconds;
}

}  // namespace szl::test
