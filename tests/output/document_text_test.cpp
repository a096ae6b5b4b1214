// The texts of the Zabbix and Prometheus documents: every profile text arrives as UTF-8, and
// the characters that would break a JSON string or a label value keep both whole. Each JSON
// text is read back with the strict JSON reader, each label value within a sample with the
// strict exposition reader, and both must give the same UTF-8 text.
#include <gtest/gtest.h>

#include "output/exposition_text.h"
#include "output/json_text.h"
#include "output/utf8_text.h"
#include "support/strict_exposition.h"
#include "support/strict_json.h"
#include "support/test_names.h"

namespace szl {
namespace {

struct TTextCase {
  const char* name;
  std::string text;
  std::string json;   // as JsonString writes it
  std::string label;  // as LabelValueText writes it
  std::string read;   // what a label's reader gets back; the JSON reader gets Utf8Text(text)
};

void PrintTo(const TTextCase& c, std::ostream* os) { *os << c.name; }

class DocumentText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(DocumentText, ArrivesAsUtf8AndKeepsTheDocumentWhole) {
  const TTextCase& c = GetParam();
  EXPECT_EQ(JsonString(c.text), c.json);
  EXPECT_EQ(LabelValueText(c.text), c.label);

  const test::TJsonValue doc = test::ParseStrictJson("[" + JsonString(c.text) + "]");
  EXPECT_EQ(doc.items.at(0).text, Utf8Text(c.text));
  const test::TExposition metrics = test::ParseStrictExposition(
      "# HELP m m\n# TYPE m gauge\nm{name=" + LabelValueText(c.text) + "} 1\n");
  EXPECT_EQ(test::LabelValue(metrics.families.at(0).samples.at(0), "name"), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentText,
    ::testing::Values(TTextCase{"Ascii", "S0.17: Modules", "\"S0.17: Modules\"",
                                "\"S0.17: Modules\"", "S0.17: Modules"},
                      // "Grüße" and "€" as Notepad saves them in "ANSI".
                      TTextCase{"Windows1252",
                                "Gr\xFC\xDF"
                                "e \x80",
                                "\"Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC\"",
                                "\"Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC\"",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC"},
                      TTextCase{"Utf8AsItIs",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xF0\x9F\x8F\xAD",
                                "\"Gr\xC3\xBC\xC3\x9F"
                                "e \xF0\x9F\x8F\xAD\"",
                                "\"Gr\xC3\xBC\xC3\x9F"
                                "e \xF0\x9F\x8F\xAD\"",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xF0\x9F\x8F\xAD"},
                      // Bytes that Windows-1252 leaves undefined, and UTF-8 cut short or overlong.
                      TTextCase{"NoCharacter",
                                "a\x81"
                                "b\xC3"
                                "c\xC0\xAF",
                                "\"a?b\xC3\x83"
                                "c\xC3\x80\xC2\xAF\"",
                                "\"a?b\xC3\x83"
                                "c\xC3\x80\xC2\xAF\"",
                                "a?b\xC3\x83"
                                "c\xC3\x80\xC2\xAF"},
                      TTextCase{"QuoteAndBackslash", "Press \"A\\B\"", "\"Press \\\"A\\\\B\\\"\"",
                                "\"Press \\\"A\\\\B\\\"\"", "Press \"A\\B\""},
                      TTextCase{"LineBreaks", "a\r\nb\nc\rd", "\"a\\r\\nb\\nc\\rd\"",
                                "\"a\\nb\\nc\\nd\"", "a\nb\nc\nd"},
                      TTextCase{"ControlCharacters", std::string("t\tu\x01v\x1Fw\x7Fx\0y", 11),
                                "\"t\\tu\\u0001v\\u001Fw\x7Fx\\u0000y\"", "\"t\tu?v?w\x7Fx?y\"",
                                "t\tu?v?w\x7Fx?y"},
                      TTextCase{"Empty", "", "\"\"", "\"\"", ""}),
    test::ParamName());

}  // namespace
}  // namespace szl
