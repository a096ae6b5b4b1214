#include "output/utf8_text.h"

#include "output/text_characters.h"

namespace szl {

std::string Utf8Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i];
      continue;
    }
    const TUtf8Char character = CharBeyondAscii(text.substr(i));
    if (character.Code == 0)
      out += '?';
    else
      AppendUtf8(out, character.Code);
    i += character.Length - 1;
  }
  return out;
}

}  // namespace szl
