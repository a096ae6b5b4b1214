#include "output/xml_text.h"

#include <cstdint>

#include "base/hex_digits.h"
#include "output/text_characters.h"

namespace szl {
namespace {

// What stands for a character that XML 1.0 does not allow, for CR and LF, which would break the
// output's one-element-per-line form, and for a byte that names no character.
constexpr char kReplacement = '?';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A code point that XML 1.0 allows as a character.
bool IsXmlChar(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The length of the reference that stands at the text's start: one of the five predefined
// entities, or "&#123;" / "&#x1F;" naming a character that XML 1.0 allows. 0 for anything else.
size_t ReferenceLength(std::string_view text) {
  for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (text.substr(0, entity.size()) == entity) return entity.size();
  if (text.substr(0, 2) != "&#") return 0;
  const bool hex = text.size() > 2 && text[2] == 'x';
  size_t i = hex ? 3 : 2;
  const size_t first = i;
  unsigned long code = 0;
  for (; i < text.size() && (hex ? HexDigitValue(text[i]) >= 0 : IsDigit(text[i])); ++i) {
    const auto digit = static_cast<unsigned long>(HexDigitValue(text[i]));
    // Beyond the last code point the value only needs to stay too large.
    code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + digit;
  }
  if (i == first || i >= text.size() || text[i] != ';' || !IsXmlChar(code)) return 0;
  return i + 1;
}

void AppendCharReference(std::string& out, uint32_t code) {
  char digits[8];
  size_t n = 0;
  do {
    digits[n++] = HexDigit(code);
    code >>= 4;
  } while (code != 0);
  out += "&#x";
  while (n > 0) out += digits[--n];
  out += ';';
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      const size_t length = ReferenceLength(text.substr(i));
      if (length == 0) {
        out += "&amp;";
      } else {
        out.append(text.substr(i, length));
        i += length - 1;
      }
    } else if (byte < 0x20 && c != '\t') {
      out += kReplacement;
    } else if (byte < 0x80) {
      out += c;
    } else {
      // A byte beyond ASCII begins a UTF-8 character, or is a Windows-1252 character of its own.
      const TUtf8Char character = CharBeyondAscii(text.substr(i));
      const uint32_t code = character.Code;
      i += character.Length - 1;
      if (code == 0 || !IsXmlChar(code)) {
        out += kReplacement;
      } else {
        AppendCharReference(out, code);
      }
    }
  }
  return out;
}

}  // namespace szl
