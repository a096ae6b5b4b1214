#include "output/exposition_text.h"

#include "output/utf8_text.h"

namespace szl {

std::string LabelValueText(std::string_view text) {
  const std::string utf8 = Utf8Text(text);
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      // CR LF is one line break.
      if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      out += '?';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace szl
