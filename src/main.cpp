#include <cstdio>
#include <exception>

#include "platform/platform.h"
#include "run/process.h"

int main(int argc, char** argv) {
  szl::ReserveMemoryForTheFaultReport();
  std::unique_ptr<szl::TPlatform> platform;
  try {
    platform = szl::CreateSystemPlatform(argc, argv);
  } catch (const std::exception&) {
    // Only memory can fail here, before anything that could report it exists; every later
    // fault is RunProcess's to report.
    std::fputs("szl-sensor: out of memory\n", stderr);
    return 1;
  }
  return szl::RunProcess(*platform);
}
