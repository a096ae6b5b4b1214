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
// - a byte from 0x80 on becomes a character reference: a well-formed UTF-8 sequence is its one
//   character, and any other byte is read as Windows-1252, the code page of a profile saved on
//   a Western European Windows (0xFC is "ü", 0x80 is the euro sign). The five bytes that
//   Windows-1252 leaves undefined and the characters that XML 1.0 does not allow (U+FFFE,
//   U+FFFF) become "?".
std::string XmlText(std::string_view text);

}  // namespace szl
