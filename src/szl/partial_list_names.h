// Descriptions of the SZL partial lists, by partial-list number (the low byte of an SZL ID).
#pragma once

#include <optional>
#include <string_view>

namespace szl {

std::optional<std::string_view> PartialListName(int number);

}  // namespace szl
