// Hexadecimal digits, both ways: the value of a digit of either case, and the upper-case digit
// of a value.
#pragma once

namespace szl {

// 0 to 15 for "0" to "9", "a" to "f" and "A" to "F"; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The upper-case digit of the low four bits of `value`.
constexpr char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

}  // namespace szl
