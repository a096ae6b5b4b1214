// The XML flavour's text rule, text by text.
#include "output/xml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace szl::test {
namespace {

TEST(XmlTextRule, EscapesWhatAParserWouldRejectAndKeepsSoundReferences) {
  struct TCase {
    std::string in, out;
  };
  using namespace std::string_literals;
  for (const auto& c : std::vector<TCase>{
           {"Pumps & valves", "Pumps &amp; valves"},
           {"a<b>c ]]>", "a&lt;b&gt;c ]]&gt;"},
           {"&amp;&lt;&gt;&quot;&apos;", "&amp;&lt;&gt;&quot;&apos;"},
           {"AT&T; &nbsp; &Amp; &lt", "AT&amp;T; &amp;nbsp; &amp;Amp; &amp;lt"},
           {"&#38;&#x26;&#x10FFFF;&#9;", "&#38;&#x26;&#x10FFFF;&#9;"},
           {"&#0;&#xFFFE;&#xD800;&#x110000;&#X41;",
            "&amp;#0;&amp;#xFFFE;&amp;#xD800;&amp;#x110000;&amp;#X41;"},
           {"&#99999999999999999999999;", "&amp;#99999999999999999999999;"},
           {"&;&#;&#x;&1a;", "&amp;;&amp;#;&amp;#x;&amp;1a;"},
           {"end &", "end &amp;"},
           {"\x01|\x1b|\0|\r|\n|\t|\x7f"s, "?|?|?|?|?|\t|\x7f"},
           {"\x7f \"quotes' stay\"", "\x7f \"quotes' stay\""},
       }) {
    EXPECT_EQ(XmlText(c.in), c.out) << c.in;
  }
}

// Beyond ASCII every character becomes a reference: well-formed UTF-8 as its one character,
// every other byte as Windows-1252 reads it.
TEST(XmlTextRule, BytesBeyondAsciiBecomeCharacterReferences) {
  struct TCase {
    std::string in, out;
  };
  for (const auto& c : std::vector<TCase>{
           {"S\xFC"
            "d",
            "S&#xFC;d"},
           {"\x80\x82\x8A\x8C\x8E\x91\x99\x9C\x9E\x9F",
            "&#x20AC;&#x201A;&#x160;&#x152;"
            "&#x17D;&#x2018;&#x2122;&#x153;&#x17E;&#x178;"},
           {"\x81|\x8D|\x8F|\x90|\x9D", "?|?|?|?|?"},
           {"\xA0\xBF\xC0\xFF", "&#xA0;&#xBF;&#xC0;&#xFF;"},
           {"S\xC3\xBC"
            "d",
            "S&#xFC;d"},
           {"\xC2\x80\xDF\xBF", "&#x80;&#x7FF;"},
           {"\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD", "&#x800;&#x20AC;&#xFFFD;"},
           {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "&#x10000;&#x10FFFF;"},
           {"a\xEF\xBF\xBE"
            "b\xEF\xBF\xBF"
            "c",
            "a?b?c"},
           // A sequence cut short, at the text's end or before another character.
           {"x\xC3", "x&#xC3;"},
           {"\xE2\x82", "&#xE2;&#x201A;"},
           {"\xE2\x82"
            "a",
            "&#xE2;&#x201A;a"},
           {"\xF0\x9F\x98", "&#xF0;&#x178;&#x2DC;"},
           // Not UTF-8: overlong forms, a surrogate, beyond U+10FFFF, a lone continuation byte.
           {"\xC0\xAF\xC1\xBF", "&#xC0;&#xAF;&#xC1;&#xBF;"},
           {"\xE0\x9F\xBF", "&#xE0;&#x178;&#xBF;"},
           {"\xED\xA0\x80", "&#xED;&#xA0;&#x20AC;"},
           {"\xF4\x90\x80\x80", "&#xF4;?&#x20AC;&#x20AC;"},
           {"\xF5\x80\x80\x80", "&#xF5;&#x20AC;&#x20AC;&#x20AC;"},
           {"\xBC"
            "d",
            "&#xBC;d"},
           // References already in the text stay as they are, or are escaped as before.
           {"&#xFC; \xFC &#xFFFE;", "&#xFC; &#xFC; &amp;#xFFFE;"},
       }) {
    EXPECT_EQ(XmlText(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace szl::test
