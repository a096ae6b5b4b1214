// Text made safe for the monitor output's XML flavour.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// Text made safe for the XML flavour, in plain ASCII, so that the document reads the same
// whatever code page its reader assumes:
// - "<" becomes "&lt;" and ">" becomes "&gt;"; "&" becomes "&amp;" unless it already begins one
//   of the five predefined entity references or a character reference to a character that
//   XML 1.0 allows;
// - control characters other than tab (CR and LF among them) become "?";
// - a byte from 0x80 on becomes a character reference to the character it begins by the rule of
//   text_characters.h (UTF-8, else Windows-1252). The five bytes that Windows-1252 leaves
//   undefined and the characters that XML 1.0 does not allow (U+FFFE, U+FFFF) become "?".
std::string XmlText(std::string_view text);

}  // namespace szl
