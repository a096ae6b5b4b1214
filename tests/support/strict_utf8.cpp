#include "strict_utf8.h"

#include <cstdint>

namespace szl::test {

size_t Utf8CharLength(std::string_view text, std::string& problem) {
  const auto lead = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    problem = "a byte that begins no UTF-8 character";
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(i < text.size() ? text[i] : 0);
    if ((next & 0xC0) != 0x80) {
      problem = "a UTF-8 character cut short";
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length])
    problem = "an overlong UTF-8 form";
  else if (code >= 0xD800 && code <= 0xDFFF)
    problem = "a surrogate in UTF-8";
  else if (code > 0x10FFFF)
    problem = "beyond U+10FFFF";
  else
    return length;
  return 0;
}

}  // namespace szl::test
