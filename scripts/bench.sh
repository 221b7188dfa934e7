#!/bin/sh
# Installs what is missing, builds the benchmark in Release and runs it in a
# private network namespace (only loopback up), against simulated players and
# keypads on 127.0.x.y. Options go to quilo-bench: --quick (smaller sizes,
# 10 s steady state), --steady-seconds S, --simulators K.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILO_BENCH_BUILD:-$top/build-bench}
sh "$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target quilo-bench quilo-sim >/dev/null
exec sh "$top/scripts/netns-run.sh" "$build/bench/quilo-bench" "$@"
