#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/fault.h"

namespace szl::test {
namespace {

// Hands the content out in chunks of a given size, so line ends fall across reads.
class ChunkSource : public TByteSource {
 public:
  ChunkSource(std::string content, size_t chunk) : content_(std::move(content)), chunk_(chunk) {}
  size_t Read(char* buffer, size_t capacity) override {
    size_t n = std::min({capacity, chunk_, content_.size() - pos_});
    std::memcpy(buffer, content_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string content_;
  size_t chunk_;
  size_t pos_ = 0;
};

std::vector<std::string> Lines(const std::string& content, size_t chunk, size_t keep = std::string::npos) {
  TTextReader reader(std::make_unique<ChunkSource>(content, chunk));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line, keep)) lines.push_back(line);
  return lines;
}

using TLines = std::vector<std::string>;

TEST(TextReader, SplitsAtLfAndCrLfWhereverTheChunksEnd) {
  struct TCase {
    std::string content;
    TLines lines;
  };
  for (const auto& c : std::vector<TCase>{
           {"", {}},
           {"a", {"a"}},
           {"a\n", {"a"}},
           {"a\r\nb\nc", {"a", "b", "c"}},
           {"a\n\n", {"a", ""}},
           {"\r\n", {""}},
           {"a\rb\r\n", {"a\rb"}},
           {"a\r", {"a\r"}},
           {"a\r\r\n", {"a\r"}},
           {"one\ntwo\x1Athree\nfour", {"one", "two"}},
           {"\x1A" "after", {}},
           {"x\r\x1A", {"x\r"}},
           {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
       }) {
    for (size_t chunk : {1, 2, 3, 65536}) EXPECT_EQ(Lines(c.content, chunk), c.lines) << chunk;
  }
}

TEST(TextReader, KeepsOnlyTheStartOfALongLineButReadsItWhole) {
  std::string big(5'000'000, 'x');
  big[0] = 'A';
  EXPECT_EQ(Lines(big + "\r\nnext\r\n", 65536, 3), (TLines{"Axx", "nex"}));
  EXPECT_EQ(Lines("ab\r\n", 1, 2), (TLines{"ab"})) << "a CR held back is not kept when LF follows";
  EXPECT_EQ(Lines("ab\rc\n", 1, 3), (TLines{"ab\r"}));
}

class FailingSource : public TByteSource {
 public:
  size_t Read(char*, size_t) override { throw TFault("cannot read X: Input/output error"); }
};

TEST(TextReader, ReadErrorIsAFault) {
  TTextReader reader(std::make_unique<FailingSource>());
  std::string line;
  EXPECT_THROW(reader.ReadLine(line), TFault);
}

}  // namespace
}  // namespace szl::test
