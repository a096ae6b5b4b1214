// Independent reference computations and a check for the fuzz targets. Each is written from the
// rule it stands for, not from the code under test, so that a fuzz target catches wrong results
// as well as crashes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Like assert(), but on in every build: a broken invariant is a finding, so libFuzzer must see a
// crash and keep the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace szl::fuzz {

// The lines of a text file: a UTF-8 byte-order mark at its start is no text, it ends at the
// first Ctrl-Z, a line ends with LF, one CR right before that LF belongs to the line end, and
// text after the last LF is a line only when it is not empty.
inline std::vector<std::string> ReferenceLines(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  content = content.substr(0, content.find('\x1a'));
  std::vector<std::string> lines;
  while (!content.empty()) {
    const size_t lf = content.find('\n');
    std::string_view line = content.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    content.remove_prefix(lf + 1);
  }
  return lines;
}

// Codes 0 to 32 removed from both ends.
inline std::string ReferenceTrim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace szl::fuzz
