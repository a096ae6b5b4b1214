#include "output/output_flavours.h"

#include "output/context_output.h"
#include "output/plugin_output.h"
#include "output/prometheus_output.h"
#include "output/statistic_output.h"
#include "output/xml_output.h"
#include "output/zabbix_output.h"

namespace szl {
namespace {

struct TFlavourEntry {
  std::string_view Name;
  bool AnywhereItStarts;  // taken wherever the sensor starts, not only in its base directory
  std::unique_ptr<TOutputFlavour> (*Make)();
};

constexpr TFlavourEntry kFlavours[] = {
    {"XML", false, MakeXmlOutput},
    {"Statistic", false, MakeStatisticOutput},
    {"ConText", false, MakeConTextOutput},
    // A monitoring-plugin server never reads XML, and a check started without the base
    // directory as its working directory must not pass for OK.
    {"Nagios", true, MakePluginOutput},
    // Nor do the Zabbix agent and the node exporter, which read only their own documents.
    {"Zabbix", true, MakeZabbixOutput},
    {"Prometheus", true, MakePrometheusOutput},
};

const TFlavourEntry* FindFlavour(std::string_view name) {
  for (const TFlavourEntry& entry : kFlavours)
    if (entry.Name == name) return &entry;
  return nullptr;
}

}  // namespace

std::unique_ptr<TOutputFlavour> ChooseOutputFlavour(const std::optional<std::string>& requested,
                                                    bool started_in_base_dir) {
  const TFlavourEntry* entry = requested ? FindFlavour(*requested) : nullptr;
  if (entry && (started_in_base_dir || entry->AnywhereItStarts)) return entry->Make();
  return MakeXmlOutput();
}

std::unique_ptr<TOutputFlavour> MakeOutputFlavour(std::string_view name) {
  const TFlavourEntry* entry = FindFlavour(name);
  return entry ? entry->Make() : MakeXmlOutput();
}

}  // namespace szl
