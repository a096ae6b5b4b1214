#!/bin/sh
# Runs an integration test program where it may listen on port 102 of loopback addresses.
# As root it runs as it is. Otherwise it runs inside an unprivileged user and network namespace
# with loopback brought up, where the system allows one; failing that it runs as it is, and the
# tests that need a server skip themselves with the reason.
if [ "$(id -u)" = 0 ]; then exec "$@"; fi
if command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
   unshare -rn ip link set lo up 2>/dev/null; then
  exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
