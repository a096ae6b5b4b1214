// TryIntegerOfText and IntegerOfText against a reference built on strtoull: the same texts must
// be integers, with the same values, and IntegerOfText must throw exactly where TryIntegerOfText
// finds no integer.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/integer_text.h"
#include "platform/fault.h"
#include "reference.h"

namespace {

bool AllDigits(std::string_view digits, int base) {
  if (digits.empty()) return false;
  for (char c : digits) {
    const bool dec = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!(dec || (base == 16 && hex))) return false;
  }
  return true;
}

std::optional<int32_t> ReferenceInteger(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  int base = 10;
  if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    base = 16;
    text.remove_prefix(1);
  }
  // strtoull would take blanks, a sign or a prefix of its own: hand it bare digits only.
  if (!AllDigits(text, base)) return std::nullopt;
  const std::string digits(text);
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, base);
  if (errno == ERANGE) return std::nullopt;

  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    // The digits are a 32-bit pattern; a sign negates the signed value it stands for.
    int64_t value = magnitude >= 0x80000000ull ? static_cast<int64_t>(magnitude) - 0x100000000ll
                                               : static_cast<int64_t>(magnitude);
    if (negative) value = -value;
    if (value == 0x80000000ll) value = INT32_MIN;  // -(-2^31) wraps back in 32 bits
    return static_cast<int32_t>(value);
  }
  if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
  const int64_t value =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = ReferenceInteger(text);
  const std::optional<int32_t> got = szl::TryIntegerOfText(text);
  if (got != expected) {
    std::fprintf(stderr, "text \"%.*s\": got %s%lld, reference %s%lld\n", static_cast<int>(size),
                 text.data(), got ? "" : "none ", got ? static_cast<long long>(*got) : 0LL,
                 expected ? "" : "none ", expected ? static_cast<long long>(*expected) : 0LL);
    std::abort();
  }

  try {
    const int32_t value = szl::IntegerOfText(text);
    FUZZ_CHECK(got && value == *got);
  } catch (const szl::TFault& fault) {
    FUZZ_CHECK(!got);
    // what() is a C string: a NUL in the text ends the description early.
    const std::string_view named = text.substr(0, text.find('\0'));
    FUZZ_CHECK(std::string_view(fault.what()).find(named) != std::string_view::npos);
  }

  // Every value reads back from its own decimal text.
  if (got) FUZZ_CHECK(szl::TryIntegerOfText(std::to_string(*got)) == got);
  return 0;
}
