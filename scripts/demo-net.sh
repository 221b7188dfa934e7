#!/bin/sh
# Inside a private network namespace: starts a few simulated devices, then the
# program against them.
#   demo-net.sh BUILD_DIR [program arguments]
build=$1
shift
sim="$build/tests/quilo-sim"
pids=
# Whatever ends the run, nothing is left behind to keep the namespace alive.
trap 'kill $pids 2>/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
if [ -x "$sim" ]; then
  "$sim" --demo >/dev/null &
  pids=$!
else
  echo "demo-net.sh: $sim not built; starting without simulated devices" >&2
fi
# In the background, so that a signal to this script is handled at once.
"$build/Quilo" "$@" &
program=$!
pids="$pids $program"
wait $program
exit $?
