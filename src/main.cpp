#include "platform/platform.h"
#include "run/process.h"

int main(int argc, char** argv) {
  auto platform = szl::CreateSystemPlatform(argc, argv);
  return szl::RunProcess(*platform);
}
