// Text made safe for the monitor output's plugin flavour ("Output=Nagios"), as the monitoring
// servers read a plugin's answer: Nagios, Naemon and Icinga 2 take the first "|" of a line for
// the start of its performance data and split the answer into lines at CR as well as LF (Icinga
// 2), Nagios ends a text at a NUL byte, both servers write their performance data files with a
// tab between fields, and the Linux servers and their web front ends take the answer as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// A text of the status line or the lines after it, in UTF-8: "|" becomes "/", every control
// character (tab, CR, LF, NUL and DEL among them, and U+0080 to U+009F) a blank, and the bytes
// beyond ASCII UTF-8 by the rule of text_characters.h; a byte that names no character becomes
// "?".
std::string PluginText(std::string_view text);

// A channel's key as the label of its performance datum: as it stands when it holds only
// letters, digits, ".", "_" and "-" ("S0.17"); else quoted with "'", a "'" in it doubled, "="
// (which ends a label), "|" and every control character made "_", in UTF-8 as PluginText has it.
std::string PerfdataLabel(std::string_view key);

// The text cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutUtf8(std::string text, size_t limit);

}  // namespace szl
