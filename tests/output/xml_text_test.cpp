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
           {"\x80\xe4\xff \"quotes' stay\"", "\x80\xe4\xff \"quotes' stay\""},
       }) {
    EXPECT_EQ(XmlText(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace szl::test
