#include "strict_json.h"

#include <cstdint>

#include "strict_utf8.h"

namespace szl::test {
namespace {

class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : text_(text) {}

  TJsonValue ReadDocument() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") Fail("a byte-order mark");
    SkipWhiteSpace();
    TJsonValue value = ReadValue(0);
    SkipWhiteSpace();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  // Deep enough for any document of the sensor, shallow enough that a hostile text cannot
  // exhaust the stack.
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void Fail(const std::string& what) const {
    throw TJsonError("not JSON at byte " + std::to_string(at_) + ": " + what);
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  void Expect(char c) {
    if (AtEnd() || text_[at_] != c) Fail(std::string("expected '") + c + "'");
    ++at_;
  }

  void SkipWhiteSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }

  void ExpectWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) Fail("unknown literal");
    at_ += word.size();
  }

  TJsonValue ReadValue(int depth) {
    if (depth > kMaxDepth) Fail("nested too deep");
    TJsonValue value;
    switch (Peek()) {
      case '{':
        value.kind = TJsonValue::jkObject;
        ReadObject(value, depth);
        break;
      case '[':
        value.kind = TJsonValue::jkArray;
        ReadArray(value, depth);
        break;
      case '"':
        value.kind = TJsonValue::jkString;
        value.text = ReadString();
        break;
      case 't':
        ExpectWord("true");
        value.kind = TJsonValue::jkBool;
        value.boolean = true;
        break;
      case 'f':
        ExpectWord("false");
        value.kind = TJsonValue::jkBool;
        break;
      case 'n':
        ExpectWord("null");
        break;
      default:
        value.kind = TJsonValue::jkNumber;
        value.text = ReadNumber();
        break;
    }
    return value;
  }

  void ReadObject(TJsonValue& object, int depth) {
    Expect('{');
    SkipWhiteSpace();
    if (Peek() == '}') {
      ++at_;
      return;
    }
    for (;;) {
      SkipWhiteSpace();
      if (Peek() != '"') Fail("expected a member name");
      std::string name = ReadString();
      for (const auto& member : object.members)
        if (member.first == name) Fail("member \"" + name + "\" given twice");
      SkipWhiteSpace();
      Expect(':');
      SkipWhiteSpace();
      object.members.emplace_back(std::move(name), ReadValue(depth + 1));
      SkipWhiteSpace();
      if (Peek() == '}') {
        ++at_;
        return;
      }
      Expect(',');
    }
  }

  void ReadArray(TJsonValue& array, int depth) {
    Expect('[');
    SkipWhiteSpace();
    if (Peek() == ']') {
      ++at_;
      return;
    }
    for (;;) {
      SkipWhiteSpace();
      array.items.push_back(ReadValue(depth + 1));
      SkipWhiteSpace();
      if (Peek() == ']') {
        ++at_;
        return;
      }
      Expect(',');
    }
  }

  size_t ReadDigits() {
    const size_t from = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ - from;
  }

  std::string ReadNumber() {
    const size_t from = at_;
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
      if (Peek() >= '0' && Peek() <= '9') Fail("a leading zero");
    } else if (ReadDigits() == 0) {
      Fail("expected a value");
    }
    if (Peek() == '.') {
      ++at_;
      if (ReadDigits() == 0) Fail("no digit after the decimal point");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (ReadDigits() == 0) Fail("no digit in the exponent");
    }
    return std::string(text_.substr(from, at_ - from));
  }

  uint32_t ReadHex4() {
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Fail("expected four hexadecimal digits after \\u");
      code = code * 16 + static_cast<uint32_t>(digit);
    }
    return code;
  }

  static void AppendUtf8Of(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void ReadEscape(std::string& out) {
    ++at_;  // the backslash
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        --at_;
        Fail("an escape the RFC does not have");
    }
    uint32_t code = ReadHex4();
    if (code >= 0xDC00 && code <= 0xDFFF) Fail("a low surrogate without its high one");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_.substr(at_, 2) != "\\u") Fail("a high surrogate without its low one");
      at_ += 2;
      const uint32_t low = ReadHex4();
      if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate without its low one");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8Of(out, code);
  }

  // One well-formed UTF-8 character of two to four bytes, copied to `out`.
  void ReadUtf8(std::string& out) {
    std::string problem;
    const size_t length = Utf8CharLength(text_.substr(at_), problem);
    if (length == 0) Fail(problem);
    out.append(text_.substr(at_, length));
    at_ += length;
  }

  std::string ReadString() {
    Expect('"');
    std::string out;
    for (;;) {
      if (AtEnd()) Fail("a string without its closing quote");
      const auto byte = static_cast<unsigned char>(Peek());
      if (byte == '"') {
        ++at_;
        return out;
      }
      if (byte == '\\') {
        ReadEscape(out);
      } else if (byte < 0x20) {
        Fail("a control character in a string");
      } else if (byte < 0x80) {
        out += static_cast<char>(byte);
        ++at_;
      } else {
        ReadUtf8(out);
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

const TJsonValue& TJsonValue::operator[](std::string_view name) const {
  if (kind != jkObject)
    throw TJsonError("not an object, so no member \"" + std::string(name) + "\"");
  for (const auto& member : members)
    if (member.first == name) return member.second;
  throw TJsonError("no member \"" + std::string(name) + "\"");
}

bool TJsonValue::Has(std::string_view name) const {
  for (const auto& member : members)
    if (member.first == name) return true;
  return false;
}

TJsonValue ParseStrictJson(std::string_view text) { return TJsonReader(text).ReadDocument(); }

}  // namespace szl::test
