#include "output/xml_text.h"

namespace szl {
namespace {

// What stands for a character that XML 1.0 does not allow, and for CR and LF, which would break
// the output's one-element-per-line form.
constexpr char kReplacement = '?';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
  for (; i < text.size() && (hex ? IsHexDigit(text[i]) : IsDigit(text[i])); ++i) {
    const char c = text[i];
    const unsigned long digit = IsDigit(c) ? static_cast<unsigned long>(c - '0')
                                           : static_cast<unsigned long>((c | 0x20) - 'a' + 10);
    // Beyond the last code point the value only needs to stay too large.
    code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + digit;
  }
  if (i == first || i >= text.size() || text[i] != ';' || !IsXmlChar(code)) return 0;
  return i + 1;
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace szl
