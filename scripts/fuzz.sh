#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time from its
# committed corpus, a few at once. Any crash, leak, sanitizer report or
# failed check fails the run; its input is kept in build-fuzz/findings.
#   FUZZ_SECONDS  time per target (default 20)
#   FUZZ_JOBS     targets run side by side (default 4)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-4}
cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DQUILO_FUZZ=ON -DQUILO_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build-fuzz" -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp:print_suppressions=0"
# The targets never destroy their application, so Qt's own objects stay
# reachable and the fast unwinder (much quicker per allocation) will do.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
[ -x /usr/bin/llvm-symbolizer-14 ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14

targets=""
for exe in "$top"/build-fuzz/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] && targets="$targets $(basename "$exe")"
done
[ -n "$targets" ] || { echo "no fuzz targets built"; exit 1; }

# One target: its own copy of the corpus (new inputs stay out of the tree),
# in a private network namespace like the tests.
run_one() {
  name=$1
  mkdir -p "$work/$name"
  cp -r "$top/fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  dict=""
  [ -f "$top/fuzz/$name.dict" ] && dict="-dict=$top/fuzz/$name.dict"
  if "$top/scripts/netns-run.sh" "$top/build-fuzz/fuzz/$name" $dict -max_total_time="$secs" \
      -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    echo 0 >"$work/$name.rc"
  else
    echo 1 >"$work/$name.rc"
  fi
}

set -- $targets
while [ $# -gt 0 ]; do
  batch=""
  i=0
  while [ $# -gt 0 ] && [ $i -lt "$jobs" ]; do
    run_one "$1" &
    batch="$batch $!"
    shift
    i=$((i + 1))
  done
  wait $batch
done

status=0
for name in $targets; do
  echo "== $name ($secs s)"
  grep -E '^#[0-9]+.*DONE|^Done [0-9]+ runs' "$work/$name.log" || true
  if [ "$(cat "$work/$name.rc" 2>/dev/null)" != 0 ]; then
    status=1
    echo "FUZZ FINDING in $name:"
    tail -60 "$work/$name.log"
    mkdir -p "$top/build-fuzz/findings"
    cp "$work/$name"-* "$top/build-fuzz/findings/" 2>/dev/null || true
  fi
done
exit $status
