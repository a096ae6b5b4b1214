#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "support/memory_platform.h"

namespace szl::test {
namespace {

std::vector<std::string> Lines(const std::string& content, size_t chunk,
                               size_t keep = std::string::npos) {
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
           {"\x1A"
            "after",
            {}},
           {"x\r\x1A", {"x\r"}},
           {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
       }) {
    for (size_t chunk : {1, 2, 3, 65536}) EXPECT_EQ(Lines(c.content, chunk), c.lines) << chunk;
  }
}

// The UTF-8 byte-order mark that an editor saves before the text, however the reads split it;
// only the one at the start is no text.
TEST(TextReader, SkipsAByteOrderMarkAtTheStartOnly) {
  struct TCase {
    std::string content;
    TLines lines;
  };
  for (const auto& c : std::vector<TCase>{
           {"\xEF\xBB\xBFIP\r\n", {"IP"}},
           {"\xEF\xBB\xBF", {}},
           {"\xEF\xBB\xBF\n", {""}},
           {"\xEF\xBB", {"\xEF\xBB"}},
           {"\xEF\xBB\xBF\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
           {"a\n\xEF\xBB\xBF"
            "b",
            {"a",
             "\xEF\xBB\xBF"
             "b"}},
           {" \xEF\xBB\xBF", {" \xEF\xBB\xBF"}},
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

TEST(TextReader, ReadErrorIsAFault) {
  TTextReader reader(std::make_unique<ChunkSource>("x\n", 1, true));
  std::string line;
  EXPECT_THROW(reader.ReadLine(line), TFault);
}

// A reader with a limit of 8 bytes: a file of up to 8 is read whole; one byte more is the
// fault, however the chunks fall, unless a Ctrl-Z ends the file before it.
TEST(TextReader, ByteBeyondTheLimitIsTheFault) {
  struct TCase {
    std::string content;
    bool fault;
  };
  for (const auto& c : std::vector<TCase>{{"1234567\n", false},
                                          {"12345678", false},
                                          {"\xEF\xBB\xBF" "12345", false},
                                          {"123456789", true},
                                          {"12\n34\n56\n78\n", true},
                                          {"1234\x1A"
                                           "56789012",
                                           false}}) {
    for (size_t chunk : {1u, 3u, 100u}) {
      TTextReader reader(std::make_unique<ChunkSource>(c.content, chunk), 8, "too long");
      std::string line;
      size_t bytes = 0;
      auto read_all = [&] {
        while (reader.ReadLine(line)) bytes += line.size() + 1;
      };
      if (c.fault) {
        EXPECT_THROW(read_all(), TFault) << c.content << " in chunks of " << chunk;
      } else {
        EXPECT_NO_THROW(read_all()) << c.content << " in chunks of " << chunk;
        EXPECT_GT(bytes, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace szl::test
