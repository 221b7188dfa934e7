#!/bin/sh
# Installs what is missing, builds the program and the simulator, and starts
# the program. Prints nothing but errors.
#   scripts/run.sh          in a private network with simulated devices
#   scripts/run.sh --lan    on the real network, to find real devices
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILO_WERROR=OFF >/dev/null
# Only what is run: the tests and the benchmark are the test command's.
cmake --build "$top/build" -j"$(nproc)" --target Quilo quilo-sim >/dev/null
if [ "$1" = "--lan" ]; then
  shift
  exec "$top/build/Quilo" "$@"
fi
exec sh "$top/scripts/netns-run.sh" sh "$top/scripts/demo-net.sh" "$top/build" "$@"
