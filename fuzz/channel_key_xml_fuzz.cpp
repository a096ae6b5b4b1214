// ChannelKey and XmlText on arbitrary text.
//
// ChannelKey: the key is the name with the nine key characters made "_", cut where a replacement
// drops what lies more than 99 characters beyond the replaced one. That is computed here from the
// name's own positions, without rebuilding the key step by step.
//
// XmlText: the result is plain ASCII and holds no raw "<" or ">" and no control character but
// tab, every "&" in it begins a sound reference, and it is exactly the text with "<", ">" and the
// "&"s that begin no sound reference escaped, the control characters replaced, and every byte
// from 0x80 on made a character reference: UTF-8 decoded here by the value of its bits (a
// sequence is taken when its value needs its length and is a scalar value), every other byte
// through Python's cp1252 table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "output/output_lines.h"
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

// cp1252 for 0x80 to 0x9F as Python's codec gives it; 0 where the codec has no character.
constexpr uint32_t kCp1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The scalar value of a UTF-8 sequence of `length` bytes at the text's start, or 0.
uint32_t ReferenceUtf8(std::string_view text, size_t length) {
  if (text.size() < length) return 0;
  const unsigned lead = static_cast<unsigned char>(text[0]);
  const unsigned lead_bits[] = {0, 0, 0xC0, 0xE0, 0xF0};
  const unsigned lead_mask[] = {0, 0, 0xE0, 0xF0, 0xF8};
  if ((lead & lead_mask[length]) != lead_bits[length]) return 0;
  uint32_t code = lead & ~lead_mask[length] & 0xFF;
  for (size_t i = 1; i < length; ++i) {
    const unsigned b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code * 64 + (b & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code;
}

std::string ReferenceXml(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&' && ReferenceLength(text.substr(i)) == 0) {
      out += "&amp;";
    } else if (c < 0x20 && c != '\t') {
      out += '?';
    } else if (c < 0x80) {
      out += text[i];
    } else {
      uint32_t code = 0;
      for (size_t length = 2; length <= 4 && code == 0; ++length) {
        code = ReferenceUtf8(text.substr(i), length);
        if (code != 0) i += length - 1;
      }
      if (code == 0) code = c >= 0xA0 ? c : kCp1252[c - 0x80];
      if (code == 0 || code == 0xFFFE || code == 0xFFFF) {
        out += '?';
      } else {
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code));
        out += reference;
      }
    }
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
  for (char c : xml)
    FUZZ_CHECK((static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80) ||
               c == '\t');
  if (text.find_first_of("&<>") == std::string_view::npos &&
      std::all_of(text.begin(), text.end(),
                  [](char c) {
                    const auto byte = static_cast<unsigned char>(c);
                    return (byte >= 0x20 && byte < 0x80) || c == '\t';
                  }))
    FUZZ_CHECK(xml == text);
  FUZZ_CHECK(xml == ReferenceXml(text));
  // Escaping what is already escaped changes nothing more.
  FUZZ_CHECK(szl::XmlText(xml) == xml);
  return 0;
}
