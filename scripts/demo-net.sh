#!/bin/sh
# Inside a private namespace: start a few simulated devices, then the program.
build=$1
shift
if [ -x "$build/tests/quilo-sim" ]; then
  "$build/tests/quilo-sim" --demo &
  sim=$!
  trap 'kill $sim 2>/dev/null' EXIT
fi
"$build/Quilo" "$@"
