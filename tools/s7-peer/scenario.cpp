#include "scenario.h"

#include <cstdio>
#include <sstream>

namespace s7peer {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ParseIds(const std::string& list, std::vector<uint16_t>& ids, std::string& error) {
  ids.clear();
  for (const std::string& item : Split(list, ',')) {
    if (item.empty()) continue;
    const size_t dash = item.find('-');
    auto first = ParseNumber(item.substr(0, dash));
    auto last = dash == std::string::npos ? first : ParseNumber(item.substr(dash + 1));
    if (!first || !last || *first > 0xFFFF || *last > 0xFFFF || *last < *first) {
      error = "not an SZL ID or range: " + item;
      return false;
    }
    for (uint32_t id = *first; id <= *last; ++id) ids.push_back(static_cast<uint16_t>(id));
  }
  return true;
}

bool ParseWhen(const std::string& text, Rule& rule, std::string& error) {
  std::string what = text;
  const size_t hash = text.find('#');
  if (hash != std::string::npos) {
    auto n = ParseNumber(text.substr(hash + 1));
    if (!n || *n == 0) {
      error = "not an occurrence: " + text;
      return false;
    }
    rule.occurrence = static_cast<int>(*n);
    what = text.substr(0, hash);
  }
  static const std::map<std::string, Target> kTargets = {
      {"any", Target::kAny},       {"connect", Target::kConnect}, {"negotiate", Target::kNegotiate},
      {"clock", Target::kClock},   {"szl", Target::kSzl},         {"next", Target::kNext},
      {"directory", Target::kRead}};
  if (auto it = kTargets.find(what); it != kTargets.end()) {
    rule.target = it->second;
    rule.id = 0;
    return true;
  }
  if (what.rfind("id=", 0) == 0) {
    auto id = ParseNumber(what.substr(3));
    if (id && *id <= 0xFFFF) {
      rule.target = Target::kRead;
      rule.id = static_cast<uint16_t>(*id);
      return true;
    }
  }
  error = "not a request selector: " + text;
  return false;
}

bool ParseAction(const std::string& action, Plan& plan, std::string& error) {
  static const std::map<std::string, Flow> kFlows = {{"close", Flow::kClose},
                                                     {"reset", Flow::kReset},
                                                     {"silent", Flow::kSilent},
                                                     {"drop", Flow::kDrop},
                                                     {"hangup", Flow::kAnswerThenClose}};
  if (auto it = kFlows.find(action); it != kFlows.end()) {
    plan.flow = it->second;
    return true;
  }
  const size_t eq = action.find('=');
  auto value = eq == std::string::npos ? std::nullopt : ParseNumber(action.substr(eq + 1));
  if (!value) {
    error = "not an action: " + action;
    return false;
  }
  const std::string name = action.substr(0, eq);
  const int n = static_cast<int>(*value);
  if (name == "delay") {
    plan.delay_ms = n;
  } else if (name == "error") {
    plan.error = static_cast<uint8_t>(*value);
  } else if (name == "cut") {
    plan.cut = n;
  } else if (name == "pad") {
    plan.pad = n;
  } else if (name == "truncate") {
    plan.truncate = n;
  } else if (name == "extra") {
    plan.extra = n;
  } else if (name == "fragments") {
    plan.fragments = n < 1 ? 1 : n;
  } else if (name == "repeat") {
    plan.repeat = n < 1 ? 1 : n;
  } else {
    plan.fields.emplace_back(name, *value);
  }
  return true;
}

bool ParseClock(const std::string& date, const std::string& time, Clock& clock) {
  return std::sscanf(date.c_str(), "%d-%d-%d", &clock.year, &clock.month, &clock.day) == 3 &&
         std::sscanf(time.c_str(), "%d:%d:%d", &clock.hour, &clock.minute, &clock.second) == 3;
}

bool AddDirective(Scenario& s, const std::vector<std::string>& w, std::string& error) {
  const std::string& verb = w[0];
  if (verb == "ids" && w.size() == 2) return ParseIds(w[1], s.directory, error);
  if (verb == "size" && w.size() == 3) {
    auto bytes = ParseNumber(w[2]);
    auto id = w[1] == "*" ? std::optional<uint32_t>(0x10000) : ParseNumber(w[1]);
    if (!bytes || !id || *bytes > 65535 || *id > 0x10000) {
      error = "size takes an ID (or *) and a number of bytes";
      return false;
    }
    if (*id == 0x10000)
      s.default_size = static_cast<int>(*bytes);
    else
      s.sizes[static_cast<uint16_t>(*id)] = static_cast<int>(*bytes);
    return true;
  }
  if (verb == "pdu" && w.size() == 2) {
    auto n = ParseNumber(w[1]);
    if (!n || *n > 0xFFFF) {
      error = "pdu takes a length";
      return false;
    }
    s.pdu = static_cast<uint16_t>(*n);
    return true;
  }
  if (verb == "clock" && w.size() == 3) {
    if (ParseClock(w[1], w[2], s.clock)) return true;
    error = "clock takes YYYY-MM-DD HH:MM:SS";
    return false;
  }
  if (verb == "on" && w.size() >= 3) {
    Rule rule;
    if (!ParseWhen(w[1], rule, error)) return false;
    for (size_t i = 2; i < w.size(); ++i)
      if (!ParseAction(w[i], rule.plan, error)) return false;
    s.rules.push_back(rule);
    return true;
  }
  if (verb == "fuzz" && (w.size() == 2 || w.size() == 3)) {
    auto seed = ParseNumber(w[1]);
    auto percent = w.size() == 3 ? ParseNumber(w[2]) : std::optional<uint32_t>(20);
    if (!seed || !percent || *percent > 100) {
      error = "fuzz takes a seed and a percentage";
      return false;
    }
    s.fuzz_seed = *seed;
    s.fuzz_percent = static_cast<int>(*percent);
    return true;
  }
  error = "unknown directive: " + verb;
  return false;
}

}  // namespace

bool Plan::Changed() const {
  return flow != Flow::kAnswer || delay_ms || error || !fields.empty() || cut || pad || truncate ||
         extra || fragments != 1 || repeat != 1;
}

std::string Plan::Describe() const {
  std::string d;
  auto add = [&](const std::string& part) { d += (d.empty() ? "" : " ") + part; };
  static const char* kFlowNames[] = {"answer", "close", "reset", "silent", "drop", "hangup"};
  if (flow != Flow::kAnswer) add(kFlowNames[static_cast<int>(flow)]);
  if (delay_ms) add("delay=" + std::to_string(delay_ms));
  if (error) add("error=" + std::to_string(*error));
  for (const auto& [name, value] : fields) add(name + "=" + std::to_string(value));
  if (cut) add("cut=" + std::to_string(cut));
  if (pad) add("pad=" + std::to_string(pad));
  if (truncate) add("truncate=" + std::to_string(*truncate));
  if (extra) add("extra=" + std::to_string(extra));
  if (fragments != 1) add("fragments=" + std::to_string(fragments));
  if (repeat != 1) add("repeat=" + std::to_string(repeat));
  return d;
}

void Plan::Merge(const Plan& o) {
  if (o.flow != Flow::kAnswer) flow = o.flow;
  delay_ms += o.delay_ms;
  if (o.error) error = o.error;
  fields.insert(fields.end(), o.fields.begin(), o.fields.end());
  cut += o.cut;
  pad += o.pad;
  if (o.truncate) truncate = o.truncate;
  extra += o.extra;
  if (o.fragments != 1) fragments = o.fragments;
  if (o.repeat != 1) repeat = o.repeat;
}

int Scenario::SizeOf(uint16_t id) const {
  auto it = sizes.find(id);
  return it == sizes.end() ? default_size : it->second;
}

std::optional<uint32_t> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool AddDirectives(Scenario& scenario, const std::string& text, std::string& error) {
  for (const std::string& line : Split(text, ';')) {
    std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;  // a blank or a comment line
    if (!AddDirective(scenario, words, error)) return false;
  }
  return true;
}

}  // namespace s7peer
