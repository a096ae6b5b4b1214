// Small text helpers shared by the steps of a run. Texts are byte strings.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// The most characters that the sensor takes from a position of a text on: a profile's value
// (characters 14 to 112 of its line), an option's value in the parameter string, what follows
// a cut or a replaced character.
inline constexpr size_t kCopyLimit = 99;

// Removes the characters with codes 0 to 32 from both ends.
std::string Trim(std::string_view text);

// At most `count` characters from the 1-based `position`; fewer when the text ends earlier.
std::string Copy(std::string_view text, size_t position, size_t count);

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace szl
