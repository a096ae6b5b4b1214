// ChannelKey and XmlText on arbitrary text.
//
// ChannelKey: the key is the name with the nine key characters made "_", cut where a replacement
// drops what lies more than 99 characters beyond the replaced one. That is computed here from the
// name's own positions, without rebuilding the key step by step.
//
// XmlText: the result holds no raw "<" or ">" and no control character but tab, every "&" in it
// begins a sound reference, and it is exactly the text with "<", ">" and the "&"s that begin no
// sound reference escaped and the control characters replaced.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/monitor_output.h"
#include "output/xml_text.h"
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

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the sound reference at the text's start: a predefined entity, or a character
// reference whose code (read with arbitrary length, not capped) is an XML 1.0 character; 0 for
// none.
size_t ReferenceLength(std::string_view text) {
  for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (text.starts_with(entity)) return entity.size();
  if (!text.starts_with("&#")) return 0;
  const bool hex = text.size() > 2 && text[2] == 'x';
  size_t i = hex ? 3 : 2;
  const size_t first = i;
  while (i < text.size() && (hex ? IsHexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) ++i;
  if (i == first || i >= text.size() || text[i] != ';') return 0;
  std::string_view digits = text.substr(first, i - first);
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.size() > 8) return 0;  // far beyond the last code point
  const unsigned long code = std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
  return allowed ? i + 1 : 0;
}

std::string ReferenceXml(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&' && ReferenceLength(text.substr(i)) == 0)
      out += "&amp;";
    else if (c < 0x20 && c != '\t')
      out += '?';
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
  FUZZ_CHECK(xml.find_first_of("<>") == std::string::npos);
  for (size_t at = xml.find('&'); at != std::string::npos; at = xml.find('&', at + 1))
    FUZZ_CHECK(ReferenceLength(std::string_view(xml).substr(at)) > 0);
  for (char c : xml) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
  if (text.find_first_of("&<>") == std::string_view::npos &&
      std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x20 || c == '\t'; }))
    FUZZ_CHECK(xml == text);
  FUZZ_CHECK(xml == ReferenceXml(text));
  // Escaping what is already escaped changes nothing more.
  FUZZ_CHECK(szl::XmlText(xml) == xml);
  return 0;
}
