#include "output/plugin_text.h"

namespace szl {
namespace {

bool IsControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}

}  // namespace

std::string PluginText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c == '|')
      c = '/';
    else if (IsControl(c) && c != '\t')
      c = '?';
  }
  return shown;
}

std::string PerfdataLabel(std::string_view name) {
  std::string label = "'";
  for (char c : name) {
    if (c == '\'')
      label += "''";
    else if (c == '=' || c == '|' || IsControl(c))
      label += '_';
    else
      label += c;
  }
  return label + "'";
}

}  // namespace szl
