// The one record of a run. It lives from the start of the process to its end; every step works
// on this one instance, passed by reference, and none copies it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/output_flavour.h"
#include "platform/platform.h"
#include "platform/stdout_buffer.h"

namespace szl {

inline constexpr const char* ToolName = "Varnholt";
inline constexpr const char* ToolVersion = "3.2";
inline constexpr const char* ToolDate = "18.01.22";

inline constexpr int kChannelNameEntries = 128;

// The run's time without "Timeout=": inside PRTG's default sensor time-out of 60 s, with room
// for the process's own start and end.
inline constexpr int32_t kDefaultRunTimeMs = 45000;

struct RunSettings {
  explicit RunSettings(TPlatform& platform) : System(platform), Stdout(platform) {}
  RunSettings(const RunSettings&) = delete;
  RunSettings& operator=(const RunSettings&) = delete;

  TPlatform& System;     // the operating system's services
  TStdoutBuffer Stdout;  // standard output, through its one buffer

  std::string Params;       // command-line arguments 1 to 5, joined
  std::string StartDir;     // the current directory at start
  std::string BaseDir;      // holds the profiles and the trace file
  std::string ProfilePath;  // BaseDir + "\" + argument 1
  // The monitor output's flavour, chosen once by start-up; reached only through the report
  // procedures of output/monitor_output.h.
  std::unique_ptr<TOutputFlavour> Flavour;

  // From the profile.
  std::string PlcAddress;
  std::string RackText;
  std::string SlotText;
  int32_t Rack = 0;
  int32_t Slot = 0;
  std::string PlcType;  // exactly "LOGO!" for a LOGO! module (IsLogo)
  std::string LocalTsapText;
  std::string RemoteTsapText;
  uint16_t ConnectionType = 1;  // 1 PG, 2 OP, 3 S7 Basic, 0 unknown letter
  std::string ProfileLabel;
  std::string Description;
  std::array<std::string, kChannelNameEntries> ChannelNames;  // this group's, in file order

  int32_t Group = 0;
  int32_t RunTimeMs = kDefaultRunTimeMs;  // the run's bound from the program's start ("Timeout=")
  bool RunFailed = false;                 // set by ReportError, never reset
  int32_t ChannelCount = 0;
  double PlcClock = 0;  // days since 30 December 1899; 0: no valid date and time

  // Tracing is on exactly while this is open: opened by start-up, closed once at the run's end.
  std::unique_ptr<TTextFile> TraceFile;
};

// True when the profile names a LOGO! module, which is connected by its TSAP pair and has no
// clock to read; any other type, the empty one included, is an S7 CPU.
inline bool IsLogo(const RunSettings& settings) { return settings.PlcType == "LOGO!"; }

}  // namespace szl
