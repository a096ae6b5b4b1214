// The Statistic flavour ("Output=Statistic"): a "Message." and a "Statistic." line for each of
// the first ten channels.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakeStatisticOutput();

}  // namespace szl
