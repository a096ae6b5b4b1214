// ChannelKey and XmlText on arbitrary text.
//
// ChannelKey: the key is the name with the nine key characters made "_", cut where a replacement
// drops what lies more than 99 characters beyond the replaced one. That is computed here from the
// name's own positions, without rebuilding the key step by step.
//
// XmlText: the result holds no raw "<", every "&" in it begins a reference, and it is exactly the
// text with "<" and the "&"s that begin no reference escaped.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/monitor_output.h"
#include "reference.h"

namespace {

constexpr std::string_view kKeyCharacters = " /\\[]*():";

std::string ReferenceKey(std::string_view name) {
  std::string mapped(name);
  for (char& c : mapped)
    if (kKeyCharacters.find(c) != std::string_view::npos) c = '_';
  // Characters are handled in the table's order, each from its first occurrence on; a
  // replacement at 0-based position p keeps positions up to p + 99.
  size_t length = name.size();
  for (char c : kKeyCharacters)
    for (size_t p = name.find(c); p != std::string_view::npos && p < length;
         p = name.find(c, p + 1))
      length = std::min(length, p + 100);
  return mapped.substr(0, length);
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the reference "&name;", "&#123;" or "&#x1F;" at the text's start; 0 for none.
size_t ReferenceLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '&') return 0;
  size_t i = 1;
  if (text[i] == '#') {
    const bool hex = text.size() > 2 && text[2] == 'x';
    i = hex ? 3 : 2;
    const size_t first = i;
    while (i < text.size() && (hex ? IsHexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) ++i;
    if (i == first) return 0;
  } else {
    if (!IsNameStart(text[i])) return 0;
    while (i < text.size() && IsNameChar(text[i])) ++i;
  }
  return i < text.size() && text[i] == ';' ? i + 1 : 0;
}

std::string ReferenceXml(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<')
      out += "&lt;";
    else if (text[i] == '&' && ReferenceLength(text.substr(i)) == 0)
      out += "&amp;";
    else
      out += text[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string key = szl::ChannelKey(text);
  FUZZ_CHECK(key.find_first_of(kKeyCharacters) == std::string::npos);
  FUZZ_CHECK(key == ReferenceKey(text));
  if (text.find_first_of(kKeyCharacters) == std::string_view::npos) FUZZ_CHECK(key == text);

  const std::string xml = szl::XmlText(text);
  FUZZ_CHECK(xml.find('<') == std::string::npos);
  for (size_t at = xml.find('&'); at != std::string::npos; at = xml.find('&', at + 1))
    FUZZ_CHECK(ReferenceLength(std::string_view(xml).substr(at)) > 0);
  if (text.find_first_of("&<") == std::string_view::npos) FUZZ_CHECK(xml == text);
  FUZZ_CHECK(xml == ReferenceXml(text));
  // Escaping what is already escaped changes nothing more.
  FUZZ_CHECK(szl::XmlText(xml) == xml);
  return 0;
}
