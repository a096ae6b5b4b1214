// The Windows build's rule between wide texts and byte texts, over two code pages of the test's
// own: Latin-1 (a byte is the character of its code, as Windows-1252 from 0xA0 on) and a
// double-byte one whose second byte may be that of "\", as in Shift-JIS.
#include "platform/windows_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace szl::test {
namespace {

class Latin1 final : public TAnsiCodePage {
 public:
  std::u16string Decode(std::string_view bytes) const override {
    std::u16string text;
    for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return text;
  }
  std::string Encode(std::u16string_view text) const override {
    std::string bytes;
    for (char16_t c : text) bytes += c <= 0xFF ? static_cast<char>(c) : '?';
    return bytes;
  }
};

// A byte from 0x81 to 0x9F leads two bytes that stand for U+3000 + (lead - 0x81) * 256 + trail.
class DoubleByte final : public TAnsiCodePage {
 public:
  std::u16string Decode(std::string_view bytes) const override {
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      if (lead >= 0x81 && lead <= 0x9F && i + 1 < bytes.size()) {
        text += static_cast<char16_t>(0x3000 + (lead - 0x81) * 256 +
                                      static_cast<unsigned char>(bytes[++i]));
      } else {
        text += static_cast<char16_t>(lead);
      }
    }
    return text;
  }
  std::string Encode(std::u16string_view text) const override {
    std::string bytes;
    for (char16_t c : text) {
      if (c < 0x80) {
        bytes += static_cast<char>(c);
      } else if (c >= 0x3000 && c < 0x3000 + 31 * 256) {
        bytes += static_cast<char>(0x81 + (c - 0x3000) / 256);
        bytes += static_cast<char>((c - 0x3000) % 256);
      } else {
        bytes += '?';
      }
    }
    return bytes;
  }
};

const Latin1 kLatin1;
const DoubleByte kDoubleByte;

struct TCase {
  std::u16string wide;
  std::string text;  // the run's text for it
};

// Each text of the system comes in the code page where that is exact, else in UTF-8, and reads
// back to the same characters as a path.
TEST(WindowsText, SystemTextsKeepTheCodePageWhereItSaysThemExactly) {
  for (const auto& c : std::vector<TCase>{
           {u"C:\\PRTG\\Press.Prf", "C:\\PRTG\\Press.Prf"},
           {u"Dr\u00FCcker.Prf",
            "Dr\xFC"
            "cker.Prf"},
           // One character beyond the code page: the whole text is UTF-8.
           {u"C:\\\u041F\u0440\u0435\u0441\u0441\u044B \u03A9-\u00FC",
            "C:\\\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD1\x81\xD1\x8B \xCE\xA9-\xC3\xBC"},
           // Latin-1 bytes that would read as UTF-8 ("\u00C3\u00BC" as C3 BC is "\u00FC").
           {u"\u00C3\u00BC", "\xC3\x83\xC2\xBC"},
           {u"\U0001F527.Prf", "\xF0\x9F\x94\xA7.Prf"},
           {u"", ""},
       }) {
    EXPECT_EQ(TextOfWide(c.wide, kLatin1), c.text) << c.text;
    EXPECT_EQ(WideOfPathText(c.text, kLatin1), c.wide) << c.text;
  }
}

TEST(WindowsText, UnpairedSurrogateBecomesAQuestionMark) {
  const std::u16string text = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(TextOfWide(text, kLatin1), "a?b?");
}

// Each component is read in its own encoding, so that a path joined from texts of both names
// what they name.
TEST(WindowsText, PathTextsAreReadComponentByComponent) {
  for (const auto& c : std::vector<TCase>{
           // A Cyrillic start directory (UTF-8) and a profile name in the code page.
           {u"Z:\\\u041F\\Dr\u00FCcker.Prf",
            "Z:\\\xD0\x9F\\Dr\xFC"
            "cker.Prf"},
           // An install-root line in the code page and a Cyrillic profile name.
           {u"E:\\Pr\u00FCf\\Custom Sensors\\ExeXml\\\u041F.Prf",
            "E:\\Pr\xFC"
            "f\\Custom Sensors\\ExeXml\\\xD0\x9F.Prf"},
           // The same line saved in UTF-8.
           {u"E:\\Pr\u00FCf/\u00FC",
            "E:\\Pr\xC3\xBC"
            "f/\xC3\xBC"},
           // Bytes that are no UTF-8 anywhere in a component keep it in the code page.
           {u"\u00C3\u00BC\u00DF", "\xC3\xBC\xDF"},
       }) {
    EXPECT_EQ(WideOfPathText(c.text, kLatin1), c.wide) << c.text;
  }
}

TEST(WindowsText, DoubleByteCharacterWhoseSecondByteIsABackslashStaysWhole) {
  const std::u16string folder = {0x3000 + 2 * 256 + 0x5C, u'x'};  // bytes 83 5C 78
  const std::string folder_bytes = "\x83\\x";
  EXPECT_EQ(TextOfWide(folder, kDoubleByte), folder_bytes);
  EXPECT_EQ(WideOfPathText("C:\\" + folder_bytes + "\\\xD0\x9F.Prf", kDoubleByte),
            u"C:\\" + folder + u"\\\u041F.Prf");
}

}  // namespace
}  // namespace szl::test
