// The registry of the output flavours: the one place that knows them all by name. Start-up asks
// it once; the run then holds the flavour it gave.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/output_flavour.h"

namespace szl {

// The flavour that "Output=" + `requested` names, for a run that started in its base directory
// or not. A run started elsewhere was started by PRTG through its install root, which reads
// XML; only a flavour that the registry marks as taken wherever the sensor starts answers in its
// own form there. Any other value, and none, give XML.
std::unique_ptr<TOutputFlavour> ChooseOutputFlavour(const std::optional<std::string>& requested,
                                                    bool started_in_base_dir);

// The flavour of that name ("XML", "Statistic", "ConText", "Nagios", "Zabbix", "Prometheus");
// XML for any other.
std::unique_ptr<TOutputFlavour> MakeOutputFlavour(std::string_view name);

}  // namespace szl
