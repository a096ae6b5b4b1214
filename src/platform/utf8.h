// UTF-8, as the sensor recognises it in its byte texts: the XML output's characters and the
// Windows build's path texts follow this one definition of a well-formed sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace szl {

struct TUtf8Char {
  uint32_t Code = 0;  // 0: no well-formed sequence
  size_t Length = 1;
};

// The character of a well-formed UTF-8 sequence of two to four bytes at the text's start: no
// overlong form, no surrogate, nothing beyond U+10FFFF. A byte below 0x80 begins no such
// sequence.
TUtf8Char DecodeUtf8(std::string_view text);

// Appends the UTF-8 bytes of a code point up to U+10FFFF that is no surrogate.
void AppendUtf8(std::string& out, uint32_t code);

}  // namespace szl
