// Well-formed UTF-8 as RFC 3629 defines it, for the strict readers of the JSON and exposition
// formats, which both take nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace szl::test {

// The length of the well-formed UTF-8 character at the text's start (1 for ASCII); 0 when there
// is none, with `problem` saying why: no lead byte, cut short, an overlong form, a surrogate,
// or beyond U+10FFFF.
size_t Utf8CharLength(std::string_view text, std::string& problem);

}  // namespace szl::test
