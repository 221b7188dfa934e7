#!/bin/sh
# Installs what is missing, builds, and runs every test.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
sh "$top/scripts/build.sh" build
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
