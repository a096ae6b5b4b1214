// Texts that inet_addr reads as a given IPv4 address but that are not its four decimal numbers,
// so that a sensor which let any of them through to the library would reach that address.
#pragma once

#include <string>
#include <vector>

namespace szl::test {

// For a dotted address a.b.c.d: a.b.(c*256+d), a.(b*65536+c*256+d), the single number in
// decimal and in hexadecimal, hexadecimal parts and octal parts with fewer dots, each of which
// inet_addr reads as the address itself (so none reaches anywhere else), and the address with a
// fifth part, which inet_addr refuses.
std::vector<std::string> OtherFormsOfAddress(const std::string& address);

}  // namespace szl::test
