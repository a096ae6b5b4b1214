// Texts in UTF-8 for the flavours whose readers take nothing else (the Zabbix and Prometheus
// documents), by the one rule of text_characters.h for the characters beyond ASCII.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// The text in UTF-8: ASCII and every well-formed UTF-8 sequence as they are, any other byte
// from 0x80 on as its Windows-1252 character, and "?" for a byte that names none.
std::string Utf8Text(std::string_view text);

}  // namespace szl
