#include "base/texts.h"

namespace szl {
namespace {
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Copy(std::string_view text, size_t position, size_t count) {
  if (position < 1 || position > text.size()) return {};
  return std::string(text.substr(position - 1, count));
}

}  // namespace szl
