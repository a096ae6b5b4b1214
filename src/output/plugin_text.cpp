#include "output/plugin_text.h"

#include <algorithm>

#include "output/utf8_text.h"

namespace szl {
namespace {

bool IsAsciiControl(unsigned char code) { return code < 0x20 || code == 0x7F; }

bool IsBare(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The text in UTF-8, a C1 control character as `control`, and each ASCII byte as `ascii` gives
// it back: the bytes of UTF-8's longer sequences are all 0x80 or more.
template <typename TAscii>
std::string PluginUtf8(std::string_view text, char control, TAscii ascii) {
  std::string out = Utf8Text(text, control);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x80) c = ascii(c);
  return out;
}

}  // namespace

std::string PluginText(std::string_view text) {
  return PluginUtf8(text, ' ', [](char c) {
    if (c == '|') return '/';
    return IsAsciiControl(static_cast<unsigned char>(c)) ? ' ' : c;
  });
}

std::string PerfdataLabel(std::string_view key) {
  if (!key.empty() && std::all_of(key.begin(), key.end(), IsBare)) return std::string(key);
  std::string label = "'";
  for (char c : PluginUtf8(key, '_', [](char c) {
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
