/*
 * Converts a byte text to UTF-8 in one pass. ASCII bytes are copied, and each longer sequence or
 * single byte is decoded by CharBeyondAscii.
 */
#include "output/utf8_text.h"

#include "output/text_characters.h"

namespace szl {

std::string Utf8Text(std::string_view text, std::optional<char> c1_control) {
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
    else if (c1_control && character.Code <= 0x9F)
      out += *c1_control;
    else
      AppendUtf8(out, character.Code);
    // Skips the rest of a UTF-8 sequence. A single Windows-1252 byte has Length 1 and adds
    // nothing.
    i += character.Length - 1;
  }
  return out;
}

}  // namespace szl
