#!/bin/sh
# Links szl-sensor from the objects beside this script, as the release was linked. CXX (the
# compiler command, split into words) chooses the C library and C++ runtime; SNAP7 a Snap7
# archive of your own. See README.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2086  # CXX may carry options, such as --target and --sysroot
${CXX:-c++} -static-pie -o "${1:-szl-sensor}" "$here/objects/main.o" "$here/objects/libszl_core.a" \
  "${SNAP7:-$here/objects/libsnap7.a}" -pthread -lrt -Wl,--gc-sections
