// Texts as JSON strings (RFC 8259), for the Zabbix flavour's document.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// The text as a JSON string, its quotes included: in UTF-8 by Utf8Text's rule, `"` and `\`
// escaped, and each control character below 0x20 as its escape (\n, \r, \t, \b, \f, else
// \u00XX), so that the text arrives whole, line breaks included.
std::string JsonString(std::string_view text);

}  // namespace szl
