// The Prometheus flavour ("Output=Prometheus"): Prometheus' text exposition format, version
// 0.0.4, for the node exporter's textfile collector. UTF-8, LF line ends and a final one, each
// metric's "# HELP" and "# TYPE" before its samples, no time stamps; every sample carries the
// run's labels plc (the profile's address), profile (the first argument) and group:
//
//   szl_up{...} 1                 the run read the PLC to the end without an error, else 0
//   szl_run_seconds{...} 0.042    the run's wall time
//   szl_error_info{...,message="..."} 1
//                                 only after an error: the text that stands for the run
//   szl_bytes{...,szl_id="0x0011",szl="S0.17",name="S0.17: Modules"} 116
//                                 one sample per SZL read; an SZL not read has none, and
//                                 one listed twice only the first
//
// A metric without a sample is left out whole, HELP and TYPE included.
#pragma once

#include <memory>

#include "base/output_flavour.h"

namespace szl {

std::unique_ptr<TOutputFlavour> MakePrometheusOutput();

}  // namespace szl
