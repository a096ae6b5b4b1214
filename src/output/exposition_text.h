// Texts as label values of Prometheus' text exposition format (version 0.0.4), for the
// Prometheus flavour's document.
#pragma once

#include <string>
#include <string_view>

namespace szl {

// The text as a label value, its quotes included: in UTF-8 by Utf8Text's rule, with the
// format's three escapes, `\\`, `\"` and `\n`, the last for every line break (CR LF, LF or CR
// alone), and "?" for any other control character but tab: the format's readers take those,
// but they would only garble a graph's legend.
std::string LabelValueText(std::string_view text);

}  // namespace szl
