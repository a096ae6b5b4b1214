#include "output/json_text.h"

#include "base/hex_digits.h"
#include "output/utf8_text.h"

namespace szl {

std::string JsonString(std::string_view text) {
  const std::string utf8 = Utf8Text(text);
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          const auto code = static_cast<unsigned>(static_cast<unsigned char>(c));
          out += "\\u00";
          out += HexDigit(code >> 4u);
          out += HexDigit(code);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace szl
