/*
 * Derives other spellings of a dotted IPv4 address: its parts are read with sscanf, combined into
 * 16-, 24- and 32-bit values, and each form is printed into one buffer and appended in a fixed
 * order.
 */
#include "address_forms.h"

#include <array>
#include <cstdio>

namespace szl::test {

std::vector<std::string> OtherFormsOfAddress(const std::string& address) {
  std::array<unsigned, 4> p{};
  std::sscanf(address.c_str(), "%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]);
  const unsigned low16 = p[2] * 256 + p[3];
  const unsigned low24 = p[1] * 65536 + low16;
  const unsigned long whole = static_cast<unsigned long>(p[0]) * 16777216UL + low24;
  char text[64];
  std::vector<std::string> forms;
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(text, sizeof text, format, values...);
    forms.emplace_back(text);
  };
  add("%u.%u.%u", p[0], p[1], low16);
  add("%u.%u", p[0], low24);
  add("%lu", whole);
  add("0x%x.0x%x.0x%x.0x%x", p[0], p[1], p[2], p[3]);
  add("0x%lx", whole);
  add("0%o.0%o.0%o", p[0], p[1], low16);
  add("%s.5", address.c_str());
  return forms;
}

}  // namespace szl::test
