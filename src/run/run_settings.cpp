#include "run/run_settings.h"

#include "plc/snap7.h"

namespace szl {

RunSettings::RunSettings(TPlatform& platform) : System(platform) {}

// Out of line, where TS7Client is complete: a fault that ends the process mid-run still releases
// the library client exactly once.
RunSettings::~RunSettings() = default;

}  // namespace szl
