// The ConText flavour ("Output=ConText"): one "ConText." line a channel.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakeConTextOutput();

}  // namespace szl
