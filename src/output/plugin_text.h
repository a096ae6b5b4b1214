// Text made safe for the monitor output's plugin flavour ("Output=Nagios"), as the monitoring
// servers read a plugin's answer: Nagios, Naemon and Icinga 2 take the first "|" of a line for the
// start of its performance data and split the answer into lines at CR as well as LF (Icinga
// 2), and Nagios ends a text at a NUL byte. Every other byte stays as it is, beyond ASCII too.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// A text of the status line or the lines after it: "|" becomes "/", and a control character
// other than tab (CR, LF and NUL among them) becomes "?".
std::string PluginText(std::string_view text);

// A channel's name as the label of its performance datum: quoted with "'", a "'" in it doubled,
// and "=" (which ends a label), "|" and every control character (tab included) made "_", so
// that the label also holds together for readers that split an answer at every "|".
std::string PerfdataLabel(std::string_view name);

}  // namespace szl
