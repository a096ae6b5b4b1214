#!/usr/bin/env bash
# The demo: starts plc-sim on a loopback address, runs szl-sensor from a base directory holding
# it and the sample profile with Group=0, prints its XML, and stops the simulator whatever
# happens. Usage: demo.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
source=$2
address=127.0.0.102

# Port 102 needs root; elsewhere the demo runs in a user and network namespace of its own.
if [ "$(id -u)" != 0 ] && [ -z "${SZL_DEMO_INNER:-}" ]; then
  exec env SZL_DEMO_INNER=1 "$source/tests/support/in-netns.sh" bash "$0" "$@"
fi

base=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT

cp "$source/examples/Press.Prf" "$base/"
ln -s "$build/src/szl-sensor" "$base/szl-sensor"

"$build/tools/plc-sim/plc-sim" --address "$address" --seconds 60 >"$base/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q listening "$base/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$base/sim.out" >&2; sim_pid=; exit 1; }
  sleep 0.05
done
echo "== $(cat "$base/sim.out")"
echo "== szl-sensor Press.Prf Group=0 (the profile names the PLC at $address)"
(cd "$base" && ./szl-sensor Press.Prf Group=0)
