// The strict exposition-format reader against the 0.0.4 format's grammar and the rules the
// node exporter's parser holds a textfile to; each refusal is a file the exporter would drop
// or read otherwise than it was meant.
#include "support/strict_exposition.h"

#include <gtest/gtest.h>

#include "support/test_names.h"

namespace szl::test {
namespace {

TEST(StrictExposition, ReadsFamiliesSamplesAndUnescapedTexts) {
  const TExposition doc = ParseStrictExposition(
      "# HELP szl_bytes Bytes \\\\ per\\nSZL\n"
      "# TYPE szl_bytes gauge\n"
      "szl_bytes{plc=\"a\\\\b\",name=\"q\\\"\\nx\xC3\xBC\",} 116\n"
      "szl_bytes{plc=\"c\"} 0 1700000000000\n"
      "# a comment\n"
      "\n"
      "# TYPE t_seconds summary\n"
      "# HELP t_seconds time\n"
      "t_seconds{quantile=\"0.5\"} NaN\n"
      "t_seconds_sum -1.5e-3\n"
      "t_seconds_count +Inf\n");
  ASSERT_EQ(doc.families.size(), 2u);
  const TExpositionFamily* bytes = doc.Family("szl_bytes");
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->help, "Bytes \\ per\nSZL");
  EXPECT_EQ(bytes->type, "gauge");
  ASSERT_EQ(bytes->samples.size(), 2u);
  EXPECT_EQ(bytes->samples[0].labels, (TLabels{{"plc", "a\\b"}, {"name", "q\"\nx\xC3\xBC"}}));
  EXPECT_EQ(bytes->samples[0].value, "116");
  EXPECT_FALSE(bytes->samples[0].timestamp);
  EXPECT_EQ(bytes->samples[1].timestamp, 1700000000000);
  EXPECT_EQ(LabelValue(bytes->samples[1], "plc"), "c");
  EXPECT_EQ(LabelValue(bytes->samples[1], "name"), std::nullopt);
  ASSERT_NE(doc.Family("t_seconds"), nullptr);
  EXPECT_EQ(doc.Family("t_seconds")->samples.size(), 3u);
  EXPECT_EQ(doc.Family("t_seconds_sum"), nullptr);
}

struct TRefusedCase {
  const char* name;
  std::string text;
  std::string reason;  // what the refusal names
};

void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.name; }

class StrictExpositionRefuses : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(StrictExpositionRefuses, TextThatBreaksTheFormat) {
  try {
    ParseStrictExposition(GetParam().text);
    ADD_FAILURE() << "taken: " << GetParam().text;
  } catch (const TExpositionError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

const std::string kHead = "# HELP m m\n# TYPE m gauge\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictExpositionRefuses,
    ::testing::Values(
        TRefusedCase{"NoFinalNewline", kHead + "m 1", "the last line has no line end"},
        TRefusedCase{"CrLfLineEnds", "# HELP m m\r\n# TYPE m gauge\r\nm 1\r\n",
                     "a carriage return: lines end with LF"},
        TRefusedCase{"SampleWithoutHelpOrType", "m 1\n", "a sample of m before its HELP and TYPE"},
        TRefusedCase{"SampleWithoutHelp", "# TYPE m gauge\nm 1\n",
                     "a sample of m before its HELP and TYPE"},
        TRefusedCase{"SampleWithoutType", "# HELP m m\nm 1\n",
                     "a sample of m before its HELP and TYPE"},
        TRefusedCase{"TypeAfterSample", "# HELP m m\nm 1\n# TYPE m gauge\n",
                     "a sample of m before its HELP and TYPE"},
        TRefusedCase{"SecondType", kHead + "# TYPE m gauge\nm 1\n", "a second TYPE for m"},
        TRefusedCase{"UnknownType", "# HELP m m\n# TYPE m gauges\nm 1\n",
                     "an unknown type \"gauges\""},
        TRefusedCase{"SamplesApart",
                     kHead + "m{a=\"1\"} 1\n# HELP n n\n# TYPE n gauge\nn 1\nm{a=\"2\"} 1\n",
                     "samples of m apart from each other"},
        TRefusedCase{"SameSeriesTwice", kHead + "m{a=\"1\",b=\"2\"} 1\nm{b=\"2\",a=\"1\"} 2\n",
                     "a second sample of one series"},
        TRefusedCase{"MetricNameWithDash", "# HELP m-x m\n# TYPE m-x gauge\nm-x 1\n",
                     "no blank after the metric name"},
        TRefusedCase{"MetricNameWithDigitFirst", "# HELP 1m m\n# TYPE 1m gauge\n1m 1\n",
                     "expected a metric name"},
        TRefusedCase{"LabelNameWithColon", kHead + "m{a:b=\"1\"} 1\n",
                     "expected '=' after label a"},
        TRefusedCase{"ReservedLabelName", kHead + "m{__name__=\"1\"} 1\n",
                     "a reserved label name __name__"},
        TRefusedCase{"LabelTwice", kHead + "m{a=\"1\",a=\"2\"} 1\n", "label a given twice"},
        TRefusedCase{"UnquotedLabelValue", kHead + "m{a=1} 1\n", "expected a quoted label value"},
        TRefusedCase{"SingleQuotedLabelValue", kHead + "m{a='1'} 1\n",
                     "expected a quoted label value"},
        TRefusedCase{"TabEscapeInLabelValue", kHead + "m{a=\"x\\ty\"} 1\n",
                     "an escape \\t in a label value"},
        TRefusedCase{"RawLineFeedInLabelValue", kHead + "m{a=\"x\ny\"} 1\n",
                     "a label value without its closing quote"},
        TRefusedCase{"UnclosedLabelValue", kHead + "m{a=\"x} 1\n",
                     "a label value without its closing quote"},
        TRefusedCase{"QuoteEscapeInHelp", "# HELP m a\\\"b\n# TYPE m gauge\nm 1\n",
                     "an escape \\\" in HELP"},
        TRefusedCase{"Windows1252Byte",
                     kHead + "m{a=\"Gr\xFC\xDF"
                             "e\"} 1\n",
                     "a byte that begins no UTF-8 character"},
        TRefusedCase{"OverlongUtf8", kHead + "m{a=\"\xE0\x80\xAF\"} 1\n", "an overlong UTF-8 form"},
        TRefusedCase{"Utf8Surrogate", kHead + "m{a=\"\xED\xA0\x80\"} 1\n", "a surrogate in UTF-8"},
        TRefusedCase{"ValueMissing", kHead + "m{a=\"1\"}\n", "a value \"\" that is no number"},
        TRefusedCase{"ValueNoNumber", kHead + "m one\n", "a value \"one\" that is no number"},
        TRefusedCase{"HexadecimalValue", kHead + "m 0x10\n", "a value \"0x10\" that is no number"},
        TRefusedCase{"LowerCaseInf", kHead + "m inf\n", "a value \"inf\" that is no number"},
        TRefusedCase{"FractionalTimeStamp", kHead + "m 1 1.5\n",
                     "a time stamp \"1.5\" that is no integer"},
        TRefusedCase{"TextAfterTimeStamp", kHead + "m 1 2 3\n", "text after the time stamp"}),
    ParamName());

}  // namespace
}  // namespace szl::test
