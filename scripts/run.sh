#!/bin/sh
# Installs what is missing, builds, and starts the program.
#   scripts/run.sh          in a private network with simulated devices
#   scripts/run.sh --lan    on the real network, to find real devices
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
sh "$top/scripts/build.sh" build -DQUILO_WERROR=OFF
if [ "$1" = "--lan" ]; then
  shift
  exec "$top/build/Quilo" "$@"
fi
exec "$top/tests/netns-run.sh" sh "$top/scripts/demo-net.sh" "$top/build" "$@"
