// The one rule by which group, rack and slot are read from texts: blanks at the start, an
// optional "+" or "-", then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X", and nothing after the digits.
//
// A decimal value must lie in -2147483648..2147483647. A hexadecimal value is a 32-bit pattern:
// at most 0xFFFFFFFF, taken as a signed 32-bit integer, so $FFFFFFFF is -1 and $80000000 is
// -2147483648; a "-" before it negates that value (two's complement, so -$80000000 stays
// -2147483648). Anything larger is not an integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace szl {

std::optional<int32_t> TryIntegerOfText(std::string_view text);

// The integer of the text; throws TFault naming the text when it is not an integer.
int32_t IntegerOfText(std::string_view text);

}  // namespace szl
