#include "base/integer_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/fault.h"

namespace szl::test {
namespace {

TEST(IntegerText, Table) {
  struct TCase {
    std::string text;
    std::optional<int32_t> value;
  };
  for (const auto& c : std::vector<TCase>{
           {"0", 0},
           {"17", 17},
           {"  17", 17},
           {"+17", 17},
           {"-1", -1},
           {"007", 7},
           {"$11", 17},
           {"x1f", 31},
           {"X1F", 31},
           {"0x10", 16},
           {"0X10", 16},
           {"-$10", -16},
           {"2147483647", 2147483647},
           {"-2147483648", INT32_MIN},
           {"$7FFFFFFF", 2147483647},
           {"$80000000", INT32_MIN},
           {"$FFFFFFFF", -1},
           {"-$FFFFFFFF", 1},
           {"$00000000FF", 255},
           {"", std::nullopt},
           {"   ", std::nullopt},
           {"-", std::nullopt},
           {"$", std::nullopt},
           {"0x", std::nullopt},
           {"12abc", std::nullopt},
           {"17 ", std::nullopt},
           {" -", std::nullopt},
           {"- 1", std::nullopt},
           {"+-1", std::nullopt},
           {"1.0", std::nullopt},
           {"\t1", std::nullopt},
           {"$G", std::nullopt},
           {"0x$1", std::nullopt},
           {"2147483648", std::nullopt},
           {"-2147483649", std::nullopt},
           {"$100000000", std::nullopt},
           {"99999999999999999999", std::nullopt},
       }) {
    EXPECT_EQ(TryIntegerOfText(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(IntegerText, NotAnIntegerIsAFaultNamingTheText) {
  try {
    IntegerOfText("0 ");
    FAIL() << "no fault";
  } catch (const TFault& f) {
    EXPECT_STREQ(f.what(), "\"0 \" is not a valid integer value");
  }
}

}  // namespace
}  // namespace szl::test
