// The characters of the run's texts beyond ASCII, by one rule for every flavour that needs to
// know them. A profile is a byte text in whatever code page its editor saved: UTF-8 where the
// bytes form it, else Windows-1252, the code page of a profile saved on a Western European
// Windows (0xFC is "ü", 0x80 is the euro sign).
#pragma once

#include <string_view>

#include "platform/utf8.h"

namespace szl {

// The character that begins `text`, whose first byte is 0x80 or more: a well-formed UTF-8
// sequence is its one character, any other byte the Windows-1252 character of that byte (Length
// 1). Code 0 for the five bytes that Windows-1252 leaves undefined.
TUtf8Char CharBeyondAscii(std::string_view text);

}  // namespace szl
