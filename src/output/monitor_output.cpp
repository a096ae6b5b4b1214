#include "output/monitor_output.h"

#include "base/hex_digits.h"
#include "base/texts.h"

namespace szl {
namespace {

constexpr int kStatisticChannelLimit = 10;
constexpr std::string_view kKeyCharacters = " /\\[]*():";

// What stands for a character that XML 1.0 does not allow, and for CR and LF, which would break
// the output's one-element-per-line form.
constexpr char kReplacement = '?';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A code point that XML 1.0 allows as a character.
bool IsXmlChar(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The length of the reference that stands at the text's start: one of the five predefined
// entities, or "&#123;" / "&#x1F;" naming a character that XML 1.0 allows. 0 for anything else.
size_t ReferenceLength(std::string_view text) {
  for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (text.substr(0, entity.size()) == entity) return entity.size();
  if (text.substr(0, 2) != "&#") return 0;
  const bool hex = text.size() > 2 && text[2] == 'x';
  size_t i = hex ? 3 : 2;
  const size_t first = i;
  unsigned long code = 0;
  for (; i < text.size() && (hex ? HexDigitValue(text[i]) >= 0 : IsDigit(text[i])); ++i) {
    const auto digit = static_cast<unsigned long>(HexDigitValue(text[i]));
    // Beyond the last code point the value only needs to stay too large.
    code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + digit;
  }
  if (i == first || i >= text.size() || text[i] != ';' || !IsXmlChar(code)) return 0;
  return i + 1;
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      const size_t length = ReferenceLength(text.substr(i));
      if (length == 0) {
        out += "&amp;";
      } else {
        out.append(text.substr(i, length));
        i += length - 1;
      }
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ChannelKey(std::string_view name) {
  std::string key(name);
  for (char c : kKeyCharacters) {
    for (size_t p = key.find(c); p != std::string::npos; p = key.find(c)) {
      // Each replacement keeps at most kCopyLimit characters of those after the replaced one.
      key = key.substr(0, p) + "_" + key.substr(p + 1, kCopyLimit);
    }
  }
  return key;
}

namespace {

// Writes one line (text + CR LF) to standard output.
void WriteOutputLine(RunSettings& settings, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  settings.Stdout.Write(line);
}

}  // namespace

void BeginOutput(RunSettings& settings) {
  if (settings.Flavour != ofXml) return;
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "<Prtg>");
}

void EndOutput(RunSettings& settings) {
  WriteOutputLine(settings, "");
  if (settings.Flavour != ofXml) return;
  WriteOutputLine(settings, "</Prtg>");
  WriteOutputLine(settings, "");
}

void ReportChannel(RunSettings& settings, std::string_view name, std::string_view value,
                   std::string_view unit) {
  ++settings.ChannelCount;
  const std::string shown_unit = unit.empty() ? "#" : std::string(unit);
  switch (settings.Flavour) {
    case ofXml:
      WriteOutputLine(settings, "");
      WriteOutputLine(settings, "<Result><Channel>" + XmlText(name) + "</Channel>");
      if (!unit.empty()) {
        WriteOutputLine(settings, "<Unit>Custom</Unit>");
        WriteOutputLine(settings, "<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
      }
      WriteOutputLine(settings, "<Value>" + XmlText(value) + "</Value></Result>");
      break;
    case ofStatistic: {
      if (settings.ChannelCount > kStatisticChannelLimit) return;
      const std::string key = ChannelKey(name);
      WriteOutputLine(settings,
                      "Message." + key + ": " + std::string(name) + " (" + shown_unit + ")");
      WriteOutputLine(settings, "Statistic." + key + ": " + std::string(value));
      WriteOutputLine(settings, "");
      break;
    }
    case ofConText:
      WriteOutputLine(settings, "ConText." + ChannelKey(name) + " " + std::string(value) + ", <" +
                                    std::string(name) + " (" + shown_unit + ")>");
      break;
  }
}

void ReportSummary(RunSettings& settings, std::string_view text) {
  if (settings.Flavour == ofXml) {
    WriteOutputLine(settings, "");
    WriteOutputLine(settings, "<Text>" + XmlText(Trim(text)) + "</Text>");
  } else {
    WriteOutputLine(settings, "# " + Trim(text));
  }
}

void ReportStartupError(RunSettings& settings, std::string_view message) {
  if (settings.Flavour != ofXml) {
    WriteOutputLine(settings, message);
    return;
  }
  WriteOutputLine(settings, "<Prtg>");
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "<Error>1</Error>");
  WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
  WriteOutputLine(settings, "");
  WriteOutputLine(settings, "</Prtg>");
}

void ReportError(RunSettings& settings, std::string_view message) {
  settings.RunFailed = true;
  if (settings.Flavour != ofXml) {
    WriteOutputLine(settings, "# Error: " + Trim(message));
    return;
  }
  WriteOutputLine(settings, "<Error>1</Error>");
  WriteOutputLine(settings, "<Text>" + XmlText(Trim(message)) + "</Text>");
  WriteOutputLine(settings, "");
}

void ReportAbort(RunSettings& settings, std::string_view message) {
  ReportError(settings, message);
  // The document ends at once, without the empty line that EndOutput writes after it.
  if (settings.Flavour == ofXml) WriteOutputLine(settings, "</Prtg>");
}

void ReportTraceFileFailed(RunSettings& settings) {
  WriteOutputLine(settings, "* Trace-File failed...");
}

}  // namespace szl
