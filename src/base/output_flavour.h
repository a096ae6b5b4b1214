#pragma once

namespace szl {

// The form of the monitor output; settled at start-up, never changed during the run.
enum TOutputFlavour {
  ofXml,        // one XML document for PRTG's EXE/Script Advanced sensors
  ofStatistic,  // "Message." and "Statistic." line pairs
  ofConText,    // "ConText." lines
  ofNagios,     // the monitoring-plugin format: one answer, its state also in the exit code
};

}  // namespace szl
