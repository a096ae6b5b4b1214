// The monitoring-plugin flavour ("Output=Nagios"), as Nagios, Naemon, Icinga 2 and Checkmk run a
// check plugin: one answer, whose first line names the run's state, and the state again in the
// exit code. It is a batch flavour: the answer is composed from what the run reported and
// written once the run is over, with LF line ends.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakePluginOutput();

}  // namespace szl
