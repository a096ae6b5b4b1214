// TTextReader against the reference line split, with the file handed over in chunks whose sizes
// come from the input: the lines must not depend on where one read ends and the next begins.
//
// Input: byte 0 picks `keep` (0: no limit, else keep = byte - 1); byte 1 holds the number of
// chunk-size bytes (modulo 16) that follow; each gives a chunk of 1 to 256 bytes, used in turn
// and over again; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_reader.h"
#include "reference.h"

namespace {

class ChunkedSource final : public szl::TByteSource {
 public:
  ChunkedSource(std::string content, std::vector<size_t> chunks)
      : content_(std::move(content)), chunks_(std::move(chunks)) {}

  size_t Read(char* buffer, size_t capacity) override {
    size_t n = chunks_.empty() ? content_.size() - pos_ : chunks_[next_++ % chunks_.size()];
    n = std::min({n, capacity, content_.size() - pos_});
    std::memcpy(buffer, content_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool SkipToLast(size_t count) override {
    if (content_.size() <= count) return false;
    pos_ = content_.size() - count;
    return true;
  }

 private:
  std::string content_;
  std::vector<size_t> chunks_;
  size_t pos_ = 0;
  size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t keep = data[0] == 0 ? std::string::npos : size_t{data[0]} - 1;
  const size_t chunk_count = std::min<size_t>(data[1] % 16, size - 2);
  std::vector<size_t> chunks;
  for (size_t i = 0; i < chunk_count; ++i) chunks.push_back(size_t{data[2 + i]} + 1);
  const std::string content(reinterpret_cast<const char*>(data) + 2 + chunk_count,
                            size - 2 - chunk_count);

  const std::vector<std::string> expected = szl::fuzz::ReferenceLines(content);
  szl::TTextReader reader(std::make_unique<ChunkedSource>(content, chunks));
  std::string line = "stale";
  for (const std::string& want : expected) {
    FUZZ_CHECK(reader.ReadLine(line, keep));
    FUZZ_CHECK(line == want.substr(0, keep));
  }
  FUZZ_CHECK(!reader.ReadLine(line, keep));
  FUZZ_CHECK(line.empty());
  FUZZ_CHECK(!reader.ReadLine(line, keep));  // the end stays the end
  return 0;
}
