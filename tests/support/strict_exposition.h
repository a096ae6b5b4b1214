// A strict reader of Prometheus' text exposition format, version 0.0.4, for the tests of the
// sensor's textfile documents and of what the node exporter serves. It takes the format's
// grammar and the rules its parser holds a file to, and a few that keep a file unambiguous:
//
// - the text is well-formed UTF-8, its lines end with LF alone, and the last line ends too;
// - "# HELP name text" (escapes \\ and \n only) and "# TYPE name type" stand at most once per
//   metric, and both before the metric's first sample; a metric's samples stand together;
// - metric names [a-zA-Z_:][a-zA-Z0-9_:]*, label names [a-zA-Z_][a-zA-Z0-9_]* and not "__"
//   reserved ones, each label once per sample; label values escaped \\ \" \n only, with no raw
//   line feed;
// - a value in decimal notation, or NaN, +Inf or -Inf, the forms the format names (Go's
//   ParseFloat, which the format refers to, takes further spellings that no writer needs); an
//   optional time stamp, an integer of milliseconds; no two samples of one series.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace szl::test {

// Where and why a text breaks the format: the line number is in the message.
class TExpositionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TLabels = std::vector<std::pair<std::string, std::string>>;

struct TExpositionSample {
  std::string name;   // as written: a histogram's or summary's carry their suffix
  TLabels labels;     // in the order written, values unescaped
  std::string value;  // as written
  std::optional<int64_t> timestamp;
};

struct TExpositionFamily {
  std::string name;
  std::string help;  // unescaped
  std::string type;  // counter, gauge, histogram, summary or untyped
  std::vector<TExpositionSample> samples;
};

struct TExposition {
  std::vector<TExpositionFamily> families;  // in the order written

  // The family of that name, or nullptr.
  const TExpositionFamily* Family(std::string_view name) const;
};

// TExpositionError when the text breaks the format.
TExposition ParseStrictExposition(std::string_view text);

// The label's value in a sample; none when it has no such label.
std::optional<std::string> LabelValue(const TExpositionSample& sample, std::string_view label);

}  // namespace szl::test
