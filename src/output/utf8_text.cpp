#include "output/utf8_text.h"

#include <array>

#include "platform/utf8.h"

namespace szl {
namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 for the five bytes it leaves
// undefined.
constexpr std::array<uint16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

}  // namespace

uint32_t Windows1252Char(unsigned char byte) {
  if (byte < 0x80) return byte;
  return byte >= 0xA0 ? byte : kWindows1252High[byte - 0x80];
}

std::string Utf8Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i];
      continue;
    }
    const TUtf8Char utf8 = DecodeUtf8(text.substr(i));
    if (utf8.Code != 0) {
      out.append(text.substr(i, utf8.Length));
      i += utf8.Length - 1;
    } else if (const uint32_t code = Windows1252Char(byte); code != 0) {
      AppendUtf8(out, code);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace szl
