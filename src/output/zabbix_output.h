// The Zabbix flavour ("Output=Zabbix"): one JSON document (RFC 8259, UTF-8, one line ending with
// LF) for one master item per PLC and group, from which low-level discovery makes an item per
// SZL:
//
//   {"state":"OK","text":"...","errors":[],"channels":[{"id":"0x0011","key":"S0.17",
//    "name":"S0.17: Modules","bytes":116},...]}
//
// `state` by the plugin flavour's rules, `text` the one text that stands for the run, `errors`
// every error in order, and each channel's `bytes` null for an SZL that was not read.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakeZabbixOutput();

}  // namespace szl
