#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time from its
# committed corpus. Any crash, leak or sanitizer report fails the run.
#   FUZZ_SECONDS  time per target (default 20)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${FUZZ_SECONDS:-20}
cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DQUILO_FUZZ=ON -DQUILO_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build-fuzz" -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp:print_suppressions=0"
status=0
for exe in "$top"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  mkdir -p "$work/$name"
  cp -r "$top/fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  dict=""
  [ -f "$top/fuzz/$name.dict" ] && dict="-dict=$top/fuzz/$name.dict"
  echo "== $name ($secs s)"
  if ! "$top/tests/netns-run.sh" "$exe" $dict -max_total_time="$secs" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name-" "$work/$name" 2>"$work/$name.log"; then
    status=1
    echo "FUZZ FINDING in $name:"
    tail -60 "$work/$name.log"
    mkdir -p "$top/build-fuzz/findings"
    cp "$work/$name"-* "$top/build-fuzz/findings/" 2>/dev/null || true
  fi
  grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss' "$work/$name.log" || true
done
exit $status
