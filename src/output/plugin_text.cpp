#include "output/plugin_text.h"

#include <algorithm>
#include <cstdint>

#include "output/text_characters.h"
#include "platform/utf8.h"

namespace szl {
namespace {

bool IsAsciiControl(unsigned char code) { return code < 0x20 || code == 0x7F; }

bool IsBare(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The text in UTF-8, each ASCII byte as `ascii` gives it back, a C1 control character as
// `control`, and a byte that names no character as "?".
template <typename TAscii>
std::string Utf8Text(std::string_view text, char control, TAscii ascii) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += ascii(text[i]);
      continue;
    }
    const TUtf8Char character = CharBeyondAscii(text.substr(i));
    i += character.Length - 1;
    if (character.Code == 0)
      out += '?';
    else if (character.Code <= 0x9F)
      out += control;
    else
      AppendUtf8(out, character.Code);
  }
  return out;
}

}  // namespace

std::string PluginText(std::string_view text) {
  return Utf8Text(text, ' ', [](char c) {
    if (c == '|') return '/';
    return IsAsciiControl(static_cast<unsigned char>(c)) ? ' ' : c;
  });
}

std::string PerfdataLabel(std::string_view key) {
  if (!key.empty() && std::all_of(key.begin(), key.end(), IsBare)) return std::string(key);
  std::string label = "'";
  for (char c : Utf8Text(key, '_', [](char c) {
         return c == '=' || c == '|' || IsAsciiControl(static_cast<unsigned char>(c)) ? '_' : c;
       })) {
    label += c;
    if (c == '\'') label += c;
  }
  return label + "'";
}

std::string CutUtf8(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Back over the continuation bytes of a character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace szl
