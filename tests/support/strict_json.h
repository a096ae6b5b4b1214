// A strict reader of JSON texts (RFC 8259), for the tests of the sensor's JSON documents: it
// accepts exactly the grammar and refuses everything a lenient reader would let through, so
// that a document it reads is one that every conforming reader takes alike.
//
// Refused: any byte sequence that is not well-formed UTF-8 (overlong forms, surrogates, code
// points beyond U+10FFFF), a byte-order mark, control characters inside strings, escapes other
// than the eight of the RFC and \uXXXX, a \u surrogate that is not one half of a pair, numbers
// outside the grammar (leading zeros, "+", ".5", "1.", hexadecimal, NaN), trailing commas, a
// member name given twice in one object, and anything but white space after the value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace szl::test {

// Where and why a text is not JSON: the byte offset is in the message.
class TJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TJsonValue {
  enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };
  TKind kind = jkNull;
  bool boolean = false;
  // A string's characters in UTF-8, its escapes resolved; a number as it was written.
  std::string text;
  std::vector<TJsonValue> items;                            // an array's, in order
  std::vector<std::pair<std::string, TJsonValue>> members;  // an object's, in order

  // The member of that name; TJsonError when this is no object or has none.
  const TJsonValue& operator[](std::string_view name) const;
  bool Has(std::string_view name) const;
};

// The one value of a whole JSON text; TJsonError when the text is not JSON by the RFC.
TJsonValue ParseStrictJson(std::string_view text);

}  // namespace szl::test
