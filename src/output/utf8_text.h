// Texts in UTF-8 for the flavours whose readers take nothing else (the Zabbix and Prometheus
// documents), by the rule the XML flavour follows for its character references: a profile may
// have been saved in UTF-8 or in Windows-1252 (Notepad's "ANSI" on a Western European Windows),
// and each text is taken as it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace szl {

// Windows-1252's character for a byte from 0x80 on; 0 for the five bytes it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D). From 0xA0 on a byte is the character of its own code.
uint32_t Windows1252Char(unsigned char byte);

// The text in UTF-8: ASCII and every well-formed UTF-8 sequence as they are, any other byte
// from 0x80 on as its Windows-1252 character, and "?" for a byte that names none.
std::string Utf8Text(std::string_view text);

}  // namespace szl
