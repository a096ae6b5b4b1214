#include "strict_exposition.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "strict_utf8.h"

namespace szl::test {
namespace {

bool IsNameStart(char c, bool colon_allowed) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (colon_allowed && c == ':');
}

bool IsNameChar(char c, bool colon_allowed) {
  return IsNameStart(c, colon_allowed) || (c >= '0' && c <= '9');
}

// The family a sample of this name belongs to, given the types declared so far.
std::string FamilyOf(const std::string& sample, const std::vector<TExpositionFamily>& families) {
  for (std::string_view suffix : {"_bucket", "_sum", "_count"}) {
    if (sample.size() <= suffix.size() ||
        sample.compare(sample.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string base = sample.substr(0, sample.size() - suffix.size());
    for (const auto& family : families)
      if (family.name == base &&
          (family.type == "histogram" || (family.type == "summary" && suffix != "_bucket")))
        return base;
  }
  return sample;
}

class TExpositionReader {
 public:
  TExposition Read(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
      std::string problem;
      const size_t length = Utf8CharLength(text.substr(at), problem);
      if (length == 0) Fail(problem + " at offset " + std::to_string(at));
      at += length;
    }
    if (text.find('\r') != std::string_view::npos) Fail("a carriage return: lines end with LF");
    if (!text.empty() && text.back() != '\n') Fail("the last line has no line end");
    for (size_t from = 0; from < text.size();) {
      const size_t end = text.find('\n', from);
      ++line_number_;
      line_ = text.substr(from, end - from);
      at_ = 0;
      ReadLine();
      from = end + 1;
    }
    return std::move(result_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw TExpositionError(
        (line_number_ == 0 ? std::string("the text") : "line " + std::to_string(line_number_)) +
        ": " + what);
  }

  bool AtEnd() const { return at_ >= line_.size(); }
  char Peek() const { return AtEnd() ? '\0' : line_[at_]; }

  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') ++at_;
  }

  std::string ReadName(bool colon_allowed, const char* what) {
    const size_t from = at_;
    if (!IsNameStart(Peek(), colon_allowed)) Fail(std::string("expected a ") + what);
    while (IsNameChar(Peek(), colon_allowed)) ++at_;
    return std::string(line_.substr(from, at_ - from));
  }

  // The token up to the next blank.
  std::string ReadToken() {
    const size_t from = at_;
    while (!AtEnd() && Peek() != ' ' && Peek() != '\t') ++at_;
    return std::string(line_.substr(from, at_ - from));
  }

  TExpositionFamily& Declared(const std::string& name) {
    for (auto& family : result_.families)
      if (family.name == name) {
        if (!family.samples.empty()) Fail("HELP or TYPE of " + name + " after its samples");
        return family;
      }
    result_.families.push_back({name, "", "", {}});
    declared_help_.push_back(false);
    return result_.families.back();
  }

  void ReadLine() {
    SkipBlanks();
    if (AtEnd()) return;  // the format lets empty lines be
    if (Peek() == '#') {
      ReadComment();
    } else {
      ReadSample();
    }
  }

  void ReadComment() {
    ++at_;
    SkipBlanks();
    const std::string keyword = ReadToken();
    if (keyword != "HELP" && keyword != "TYPE") return;  // a plain comment
    SkipBlanks();
    const std::string name = ReadName(true, "metric name");
    TExpositionFamily& family = Declared(name);
    const size_t index = static_cast<size_t>(&family - result_.families.data());
    if (keyword == "HELP") {
      if (declared_help_[index]) Fail("a second HELP for " + name);
      declared_help_[index] = true;
      if (!AtEnd() && Peek() != ' ' && Peek() != '\t') Fail("no blank after the metric name");
      SkipBlanks();
      family.help = UnescapeHelp(line_.substr(at_));
      return;
    }
    if (!family.type.empty()) Fail("a second TYPE for " + name);
    SkipBlanks();
    family.type = ReadToken();
    static const std::set<std::string> kTypes = {"counter", "gauge", "histogram", "summary",
                                                 "untyped"};
    if (kTypes.count(family.type) == 0) Fail("an unknown type \"" + family.type + "\"");
    SkipBlanks();
    if (!AtEnd()) Fail("text after the type");
  }

  std::string UnescapeHelp(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        out += text[i];
        continue;
      }
      if (++i == text.size()) Fail("a backslash at the end of HELP");
      if (text[i] == '\\')
        out += '\\';
      else if (text[i] == 'n')
        out += '\n';
      else
        Fail(std::string("an escape \\") + text[i] + " in HELP");
    }
    return out;
  }

  std::string ReadLabelValue() {
    if (Peek() != '"') Fail("expected a quoted label value");
    ++at_;
    std::string value;
    for (;;) {
      if (AtEnd()) Fail("a label value without its closing quote");
      const char c = line_[at_++];
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (AtEnd()) Fail("a label value without its closing quote");
      const char escaped = line_[at_++];
      if (escaped == '\\' || escaped == '"')
        value += escaped;
      else if (escaped == 'n')
        value += '\n';
      else
        Fail(std::string("an escape \\") + escaped + " in a label value");
    }
  }

  TLabels ReadLabels() {
    TLabels labels;
    ++at_;  // {
    for (;;) {
      SkipBlanks();
      if (Peek() == '}') break;
      const std::string name = ReadName(false, "label name");
      if (name.rfind("__", 0) == 0) Fail("a reserved label name " + name);
      for (const auto& label : labels)
        if (label.first == name) Fail("label " + name + " given twice");
      SkipBlanks();
      if (Peek() != '=') Fail("expected '=' after label " + name);
      ++at_;
      SkipBlanks();
      labels.emplace_back(name, ReadLabelValue());
      SkipBlanks();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() != '}') Fail("expected ',' or '}'");
    }
    ++at_;  // }
    return labels;
  }

  static bool IsFloat(const std::string& text) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") return true;
    // Digits, a sign, a point and an exponent only: strtod's hexadecimal, "inf" and "nan"
    // spellings are not Go's.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
      return false;
    char* end = nullptr;
    errno = 0;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
  }

  void ReadSample() {
    TExpositionSample sample;
    sample.name = ReadName(true, "metric name");
    SkipBlanks();
    if (Peek() == '{') sample.labels = ReadLabels();
    SkipBlanks();
    sample.value = ReadToken();
    if (!IsFloat(sample.value)) Fail("a value \"" + sample.value + "\" that is no number");
    SkipBlanks();
    if (!AtEnd()) {
      const std::string stamp = ReadToken();
      if (stamp.empty() || stamp.find_first_not_of("-0123456789") != std::string::npos ||
          stamp.find('-', 1) != std::string::npos || stamp == "-")
        Fail("a time stamp \"" + stamp + "\" that is no integer");
      sample.timestamp = std::strtoll(stamp.c_str(), nullptr, 10);
      SkipBlanks();
      if (!AtEnd()) Fail("text after the time stamp");
    }
    const std::string family_name = FamilyOf(sample.name, result_.families);
    auto family = std::find_if(result_.families.begin(), result_.families.end(),
                               [&](const auto& f) { return f.name == family_name; });
    if (family == result_.families.end() || family->type.empty() ||
        !declared_help_[static_cast<size_t>(family - result_.families.begin())])
      Fail("a sample of " + family_name + " before its HELP and TYPE");
    if (!last_family_.empty() && last_family_ != family_name && !family->samples.empty())
      Fail("samples of " + family_name + " apart from each other");
    last_family_ = family_name;
    TLabels sorted = sample.labels;
    std::sort(sorted.begin(), sorted.end());
    if (!series_.insert({sample.name, sorted}).second) Fail("a second sample of one series");
    family->samples.push_back(std::move(sample));
  }

  TExposition result_;
  std::vector<bool> declared_help_;  // by family, in the order of result_.families
  std::set<std::pair<std::string, TLabels>> series_;
  std::string last_family_;
  std::string_view line_;
  size_t at_ = 0;
  size_t line_number_ = 0;
};

}  // namespace

const TExpositionFamily* TExposition::Family(std::string_view name) const {
  for (const auto& family : families)
    if (family.name == name) return &family;
  return nullptr;
}

TExposition ParseStrictExposition(std::string_view text) { return TExpositionReader().Read(text); }

std::optional<std::string> LabelValue(const TExpositionSample& sample, std::string_view label) {
  for (const auto& [name, value] : sample.labels)
    if (name == label) return value;
  return std::nullopt;
}

}  // namespace szl::test
