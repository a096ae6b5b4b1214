#include "platform/windows_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace szl {
namespace {

constexpr char kUnpairedSurrogate = '?';

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Well-formed UTF-8 with at least one byte beyond ASCII: a component that is read as UTF-8.
bool IsUtf8Component(std::string_view component) {
  bool beyond_ascii = false;
  for (size_t i = 0; i < component.size();) {
    if (static_cast<unsigned char>(component[i]) < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(component.substr(i));
    if (c.Code == 0) return false;
    beyond_ascii = true;
    i += c.Length;
  }
  return beyond_ascii;
}

void AppendUtf16(std::u16string& out, uint32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

// The characters of a component that IsUtf8Component accepts.
void AppendWideOfUtf8(std::u16string& out, std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
      ++i;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(utf8.substr(i));
    AppendUtf16(out, c.Code);
    i += c.Length;
  }
}

std::string Utf8OfWide(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (high && low_follows) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += kUnpairedSurrogate;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string TextOfWide(std::u16string_view text, const TAnsiCodePage& code_page) {
  std::string bytes = code_page.Encode(text);
  if (WideOfPathText(bytes, code_page) == text) return bytes;
  return Utf8OfWide(text);
}

std::u16string WideOfPathText(std::string_view path, const TAnsiCodePage& code_page) {
  std::u16string wide;
  size_t in_code_page = 0;  // where the text not yet converted begins
  size_t from = 0;
  while (from <= path.size()) {
    size_t end = from;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view component = path.substr(from, end - from);
    if (IsUtf8Component(component)) {
      wide += code_page.Decode(path.substr(in_code_page, from - in_code_page));
      AppendWideOfUtf8(wide, component);
      in_code_page = end;
    }
    from = end + 1;
  }
  wide += code_page.Decode(path.substr(in_code_page));
  return wide;
}

}  // namespace szl
