/*
 * Builds a TScenario from directive text. AddDirectives splits the text on ';', skips blank and
 * '#' parts, and gives the words of each directive to AddDirective. It stops at the first bad
 * directive with its message in error, and what earlier directives set is kept. An "on" directive
 * becomes a TRule: ParseWhen chooses its target and occurrence, and ParseAction adds each action
 * to the rule's TPlan. The responder uses TPlan's Merge, Changed and Describe to combine the
 * selected rules, decide whether to log and write the log line. Every number goes through
 * ParseNumber.
 */
#include "scenario.h"

#include <cstdio>
#include <sstream>

namespace s7peer {
namespace {

// getline drops a trailing empty part: "a;" gives one part, "a;;b" gives three, and empty text
// gives none.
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

// Replaces the directory with the listed IDs, duplicates kept. An item is one ID or an inclusive
// range such as 0x11-0x13. Empty items are skipped, so "ids ," gives an empty directory. A range
// with nothing after the dash, such as "0x10-", is an error.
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
    // The counter is 32-bit, so a range ending at 0xFFFF stops instead of wrapping.
    for (uint32_t id = *first; id <= *last; ++id) ids.push_back(static_cast<uint16_t>(id));
  }
  return true;
}

// "szl#2" selects the second first-SZL request and "#0" is refused, since occurrence 0 means every
// time. "directory" is the read of ID 0, and "id=N" is the read of N.
bool ParseWhen(const std::string& text, TRule& rule, std::string& error) {
  std::string what = text;
  const size_t hash = text.find('#');
  if (hash != std::string::npos) {
    auto n = ParseNumber(text.substr(hash + 1));
    if (!n || *n == 0) {
      error = "not an occurrence: " + text;
      return false;
    }
    rule.Occurrence = static_cast<int>(*n);
    what = text.substr(0, hash);
  }
  static const std::map<std::string, TTarget> kTargets = {{"any", TTarget::tgAny},
                                                          {"connect", TTarget::tgConnect},
                                                          {"negotiate", TTarget::tgNegotiate},
                                                          {"clock", TTarget::tgClock},
                                                          {"szl", TTarget::tgSzl},
                                                          {"next", TTarget::tgNext},
                                                          {"directory", TTarget::tgRead}};
  if (auto it = kTargets.find(what); it != kTargets.end()) {
    rule.Target = it->second;
    rule.Id = 0;
    return true;
  }
  // A prefix test: true only when the text starts with "id=".
  if (what.rfind("id=", 0) == 0) {
    auto id = ParseNumber(what.substr(3));
    if (id && *id <= 0xFFFF) {
      rule.Target = TTarget::tgRead;
      rule.Id = static_cast<uint16_t>(*id);
      return true;
    }
  }
  error = "not a request selector: " + text;
  return false;
}

// A flow word sets the flow. FIELD+=N and FIELD-=N are checked before NAME=VALUE, so they always
// name a frame field, even for a name like delay. Of NAME=VALUE, only the listed names set plan
// members; any other name is taken as a frame field, and whether the answer has it is checked only
// when the answer is built. Later actions in a rule replace earlier values, while fields append.
bool ParseAction(const std::string& action, TPlan& plan, std::string& error) {
  static const std::map<std::string, TFlow> kFlows = {{"close", TFlow::flClose},
                                                      {"reset", TFlow::flReset},
                                                      {"silent", TFlow::flSilent},
                                                      {"drop", TFlow::flDrop},
                                                      {"hangup", TFlow::flAnswerThenClose}};
  if (auto it = kFlows.find(action); it != kFlows.end()) {
    plan.Flow = it->second;
    return true;
  }
  const size_t eq = action.find('=');
  // FIELD+=N and FIELD-=N: the field moved by N from what the answer holds.
  if (eq != std::string::npos && eq > 1 && (action[eq - 1] == '+' || action[eq - 1] == '-')) {
    auto by = ParseNumber(action.substr(eq + 1));
    if (!by || *by > 0xFFFF) {
      error = "not an action: " + action;
      return false;
    }
    const int32_t offset = static_cast<int32_t>(*by);
    plan.FieldOffsets.emplace_back(action.substr(0, eq - 1),
                                   action[eq - 1] == '+' ? offset : -offset);
    return true;
  }
  auto value = eq == std::string::npos ? std::nullopt : ParseNumber(action.substr(eq + 1));
  if (!value) {
    error = "not an action: " + action;
    return false;
  }
  const std::string name = action.substr(0, eq);
  const int n = static_cast<int>(*value);
  if (name == "delay") {
    plan.DelayMs = n;
  } else if (name == "error") {
    // Only the low byte is kept: error=0x10A gives 0x0A.
    plan.Error = static_cast<uint8_t>(*value);
  } else if (name == "cut") {
    plan.Cut = n;
  } else if (name == "pad") {
    plan.Pad = n;
  } else if (name == "truncate") {
    plan.Truncate = n;
  } else if (name == "extra") {
    plan.Extra = n;
  } else if (name == "fragments") {
    plan.Fragments = n < 1 ? 1 : n;
  } else if (name == "drip") {
    plan.DripMs = n;
  } else if (name == "repeat") {
    plan.Repeat = n < 1 ? 1 : n;
  } else {
    plan.Fields.emplace_back(name, *value);
  }
  return true;
}

// Values are stored as read, with no range check.
bool ParseClock(const std::string& date, const std::string& time, TClock& clock) {
  return std::sscanf(date.c_str(), "%d-%d-%d", &clock.Year, &clock.Month, &clock.Day) == 3 &&
         std::sscanf(time.c_str(), "%d:%d:%d", &clock.Hour, &clock.Minute, &clock.Second) == 3;
}

// The caller only passes directives with at least one word.
bool AddDirective(TScenario& s, const std::vector<std::string>& w, std::string& error) {
  const std::string& verb = w[0];
  if (verb == "ids" && w.size() == 2) return ParseIds(w[1], s.Directory, error);
  if (verb == "size" && w.size() == 3) {
    auto bytes = ParseNumber(w[2]);
    // 0x10000 lies outside the 16-bit IDs, so it marks "*", which sets the size used for IDs with
    // no size of their own.
    auto id = w[1] == "*" ? std::optional<uint32_t>(0x10000) : ParseNumber(w[1]);
    if (!bytes || !id || *bytes > 65535 || *id > 0x10000) {
      error = "size takes an ID (or *) and a number of bytes";
      return false;
    }
    if (*id == 0x10000)
      s.DefaultSize = static_cast<int>(*bytes);
    else
      s.Sizes[static_cast<uint16_t>(*id)] = static_cast<int>(*bytes);
    return true;
  }
  if (verb == "pdu" && w.size() == 2) {
    auto n = ParseNumber(w[1]);
    if (!n || *n > 0xFFFF) {
      error = "pdu takes a length";
      return false;
    }
    s.Pdu = static_cast<uint16_t>(*n);
    return true;
  }
  if (verb == "slice" && w.size() == 2) {
    auto n = ParseNumber(w[1]);
    if (!n || *n == 0 || *n > 0xFFFF) {
      error = "slice takes a number of bytes";
      return false;
    }
    s.FollowUpSlice = static_cast<int>(*n);
    return true;
  }
  if (verb == "clock" && w.size() == 3) {
    if (ParseClock(w[1], w[2], s.Clock)) return true;
    error = "clock takes YYYY-MM-DD HH:MM:SS";
    return false;
  }
  if (verb == "on" && w.size() >= 3) {
    TRule rule;
    if (!ParseWhen(w[1], rule, error)) return false;
    for (size_t i = 2; i < w.size(); ++i)
      if (!ParseAction(w[i], rule.Plan, error)) return false;
    s.Rules.push_back(rule);
    return true;
  }
  if (verb == "fuzz" && (w.size() == 2 || w.size() == 3)) {
    auto seed = ParseNumber(w[1]);
    // The percentage defaults to 20 and may go up to 100.
    auto percent = w.size() == 3 ? ParseNumber(w[2]) : std::optional<uint32_t>(20);
    if (!seed || !percent || *percent > 100) {
      error = "fuzz takes a seed and a percentage";
      return false;
    }
    s.FuzzSeed = *seed;
    s.FuzzPercent = static_cast<int>(*percent);
    return true;
  }
  error = "unknown directive: " + verb;
  return false;
}

}  // namespace

// True when any member differs from a default plan: flow "answer", fragments and repeat at 1, and
// everything else zero or unset.
bool TPlan::Changed() const {
  return Flow != TFlow::flAnswer || DelayMs || Error || !Fields.empty() || !FieldOffsets.empty() ||
         Cut || Pad || Truncate || Extra || Fragments != 1 || DripMs || Repeat != 1;
}

// Writes the plan in directive syntax in a fixed order, not the order of the actions. The error is
// in decimal, and offsets show their sign as += or -=, as in "close delay=5 tpkt-len+=2".
std::string TPlan::Describe() const {
  std::string d;
  auto add = [&](const std::string& part) { d += (d.empty() ? "" : " ") + part; };
  // Indexed by the TFlow value, so this order must follow the enum's declaration.
  static const char* kFlowNames[] = {"answer", "close", "reset", "silent", "drop", "hangup"};
  if (Flow != TFlow::flAnswer) add(kFlowNames[static_cast<int>(Flow)]);
  if (DelayMs) add("delay=" + std::to_string(DelayMs));
  if (Error) add("error=" + std::to_string(*Error));
  for (const auto& [name, value] : Fields) add(name + "=" + std::to_string(value));
  for (const auto& [name, offset] : FieldOffsets)
    add(name + (offset < 0 ? "-=" : "+=") + std::to_string(offset < 0 ? -offset : offset));
  if (Cut) add("cut=" + std::to_string(Cut));
  if (Pad) add("pad=" + std::to_string(Pad));
  if (Truncate) add("truncate=" + std::to_string(*Truncate));
  if (Extra) add("extra=" + std::to_string(Extra));
  if (Fragments != 1) add("fragments=" + std::to_string(Fragments));
  if (DripMs) add("drip=" + std::to_string(DripMs));
  if (Repeat != 1) add("repeat=" + std::to_string(Repeat));
  return d;
}

// Delay, cut, pad and extra add up, so rules with delay=5 and delay=10 give 15. Flow, error,
// truncate, fragments, drip and repeat are replaced only by a value that differs from the default.
// Fields and offsets are appended, so later ones are applied after earlier ones.
void TPlan::Merge(const TPlan& o) {
  if (o.Flow != TFlow::flAnswer) Flow = o.Flow;
  DelayMs += o.DelayMs;
  if (o.Error) Error = o.Error;
  Fields.insert(Fields.end(), o.Fields.begin(), o.Fields.end());
  FieldOffsets.insert(FieldOffsets.end(), o.FieldOffsets.begin(), o.FieldOffsets.end());
  Cut += o.Cut;
  Pad += o.Pad;
  if (o.Truncate) Truncate = o.Truncate;
  Extra += o.Extra;
  if (o.Fragments != 1) Fragments = o.Fragments;
  if (o.DripMs) DripMs = o.DripMs;
  if (o.Repeat != 1) Repeat = o.Repeat;
}

int TScenario::SizeOf(uint16_t id) const {
  auto it = Sizes.find(id);
  return it == Sizes.end() ? DefaultSize : it->second;
}

std::optional<uint32_t> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Hex needs at least one digit after "0x": "0x" alone fails on the 'x', and "0x1F" gives 31.
  // There is no sign, so a negative number is refused.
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
    // Checked after each digit, so any value above 32 bits gives nothing.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool AddDirectives(TScenario& scenario, const std::string& text, std::string& error) {
  for (const std::string& line : Split(text, ';')) {
    std::vector<std::string> words = Words(line);
    // Only a part whose first word starts with '#' is skipped, so "# note; ids 1" still adds the
    // ids.
    if (words.empty() || words[0][0] == '#') continue;  // a blank or a comment line
    if (!AddDirective(scenario, words, error)) return false;
  }
  return true;
}

}  // namespace s7peer
