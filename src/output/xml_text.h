// Text made safe for the monitor output's XML flavour.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// Text made safe for the XML flavour: "<" becomes "&lt;" and ">" becomes "&gt;"; "&" becomes
// "&amp;" unless it already begins one of the five predefined entity references or a character
// reference to a character that XML 1.0 allows; control characters other than tab (CR and LF
// among them) become "?". Every other byte, 0x80 to 0xFF included, stays as it is: the texts
// are in the monitoring server's code page.
std::string XmlText(std::string_view text);

}  // namespace szl
