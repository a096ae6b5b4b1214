// Texts in UTF-8 for the flavours whose readers take nothing else (the plugin answer, the Zabbix
// and Prometheus documents), by the one rule of text_characters.h for the characters beyond ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace szl {

// The text in UTF-8: ASCII and every well-formed UTF-8 sequence as they are, any other byte
// from 0x80 on as its Windows-1252 character, and "?" for a byte that names none; each C1
// control character (U+0080 to U+009F) as `c1_control` when one is given.
std::string Utf8Text(std::string_view text, std::optional<char> c1_control = std::nullopt);

}  // namespace szl
