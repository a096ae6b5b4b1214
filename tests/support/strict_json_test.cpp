// The strict JSON reader against the RFC's grammar: what it must refuse is what a lenient
// reader lets through and a conforming one does not, so a test of the sensor's JSON that it
// passes proves the document, not the reader.
#include "support/strict_json.h"

#include <gtest/gtest.h>

#include "support/test_names.h"

namespace szl::test {
namespace {

TEST(StrictJson, ReadsValuesWithTheirEscapesResolved) {
  const TJsonValue doc = ParseStrictJson(
      " {\"a\":[1,-0.5e+3,0,true,false,null],\"s\":\"q\\\"b\\\\s\\/n\\nr\\rt\\tb\\bf\\f\","
      "\"u\":\"\\u00fc\\u20AC\\ud83d\\ude00\",\"raw\":\"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\","
      "\"e\":{},\"l\":[]}\n");
  ASSERT_EQ(doc.kind, TJsonValue::jkObject);
  const TJsonValue& a = doc["a"];
  ASSERT_EQ(a.items.size(), 6u);
  EXPECT_EQ(a.items[1].kind, TJsonValue::jkNumber);
  EXPECT_EQ(a.items[1].text, "-0.5e+3");
  EXPECT_TRUE(a.items[3].boolean);
  EXPECT_EQ(a.items[4].kind, TJsonValue::jkBool);
  EXPECT_FALSE(a.items[4].boolean);
  EXPECT_EQ(a.items[5].kind, TJsonValue::jkNull);
  EXPECT_EQ(doc["s"].text, "q\"b\\s/n\nr\rt\tb\bf\f");
  EXPECT_EQ(doc["u"].text, "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(doc["raw"].text, doc["u"].text);
  EXPECT_TRUE(doc["e"].members.empty());
  EXPECT_TRUE(doc["l"].items.empty());
  EXPECT_FALSE(doc.Has("x"));
  EXPECT_THROW(doc["x"], TJsonError);
}

struct TRefusedCase {
  const char* name;
  std::string text;
  std::string reason;  // what the refusal names
};

void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.name; }

class StrictJsonRefuses : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(StrictJsonRefuses, TextThatIsNoJson) {
  try {
    ParseStrictJson(GetParam().text);
    ADD_FAILURE() << "taken: " << GetParam().text;
  } catch (const TJsonError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictJsonRefuses,
    ::testing::Values(
        TRefusedCase{"Empty", "", "expected a value"},
        TRefusedCase{"TrailingCommaInArray", "[1,2,]", "expected a value"},
        TRefusedCase{"TrailingCommaInObject", "{\"a\":1,}", "expected a member name"},
        TRefusedCase{"SecondValue", "{} {}", "text after the value"},
        TRefusedCase{"MemberTwice", "{\"a\":1,\"a\":2}", "member \"a\" given twice"},
        TRefusedCase{"SingleQuotes", "['a']", "expected a value"},
        TRefusedCase{"BareName", "{a:1}", "expected a member name"},
        TRefusedCase{"LeadingZero", "[01]", "a leading zero"},
        TRefusedCase{"LeadingPlus", "[+1]", "expected a value"},
        TRefusedCase{"BarePoint", "[.5]", "expected a value"},
        TRefusedCase{"PointWithoutDigits", "[1.]", "no digit after the decimal point"},
        TRefusedCase{"ExponentWithoutDigits", "[1e]", "no digit in the exponent"},
        TRefusedCase{"Hexadecimal", "[0x10]", "expected ','"},
        TRefusedCase{"NaN", "[NaN]", "expected a value"},
        TRefusedCase{"CapitalTrue", "[True]", "expected a value"},
        TRefusedCase{"RawLineFeedInString", "[\"a\nb\"]", "a control character in a string"},
        TRefusedCase{"RawTabInString", "[\"a\tb\"]", "a control character in a string"},
        TRefusedCase{"UnknownEscape", "[\"\\x41\"]", "an escape the RFC does not have"},
        TRefusedCase{"ShortUnicode", "[\"\\u00f\"]", "expected four hexadecimal digits after \\u"},
        TRefusedCase{"LoneHighSurrogate", "[\"\\ud83d\"]", "a high surrogate without its low one"},
        TRefusedCase{"LoneLowSurrogate", "[\"\\ude00\"]", "a low surrogate without its high one"},
        TRefusedCase{"UnclosedString", "[\"abc]", "a string without its closing quote"},
        TRefusedCase{"Windows1252Byte",
                     "[\"Gr\xFC\xDF"
                     "e\"]",
                     "a byte that begins no UTF-8 character"},
        TRefusedCase{"OverlongSlash", "[\"\xC0\xAF\"]", "a byte that begins no UTF-8 character"},
        TRefusedCase{"Utf8Surrogate", "[\"\xED\xA0\x80\"]", "a surrogate in UTF-8"},
        TRefusedCase{"BeyondU10FFFF", "[\"\xF4\x90\x80\x80\"]", "beyond U+10FFFF"},
        TRefusedCase{"CutSequence", "[\"\xE2\x82\"]", "a UTF-8 character cut short"},
        TRefusedCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "a byte-order mark"},
        TRefusedCase{"NulAfterValue", std::string("{}\0", 3), "text after the value"},
        TRefusedCase{"UnclosedObject", "{\"a\":1", "expected ','"}),
    ParamName());

}  // namespace
}  // namespace szl::test
