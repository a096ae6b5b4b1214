// The XML flavour: one document for PRTG's EXE/Script Advanced sensors, the sensor's own form
// and the one a run has until start-up chooses another.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakeXmlOutput();

}  // namespace szl
