#include "output/text_characters.h"

#include <array>
#include <cstdint>

namespace szl {
namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 for the five bytes it leaves
// undefined. From 0xA0 on, a byte is the character of its own code.
constexpr std::array<uint16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

}  // namespace

TUtf8Char CharBeyondAscii(std::string_view text) {
  const TUtf8Char utf8 = DecodeUtf8(text);
  if (utf8.Code != 0) return utf8;
  const auto byte = static_cast<unsigned char>(text.front());
  const uint32_t code = byte >= 0xA0 ? uint32_t{byte} : uint32_t{kWindows1252High[byte - 0x80]};
  return {code, 1};
}

}  // namespace szl
