#!/bin/sh
# Installs what is missing, builds the benchmark in Release and runs it in a
# private network namespace (loopback and an unaddressed virtual pair),
# against simulated players and keypads on 127.0.x.y. Options go to
# quilo-bench: --quick (smaller sizes, three runs, 10 s steady state, 2 min
# churn), --runs N, --sizes A,B,C, --steady-seconds S, --simulators K,
# --churn-seconds S (0: no churn phase), --churn-only.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILO_BENCH_BUILD:-$top/build-bench}
sh "$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target quilo-bench quilo-sim >/dev/null
exec sh "$top/scripts/netns-run.sh" "$build/bench/quilo-bench" "$@"
