#!/bin/sh
# Installs what building, running and testing need, when it is missing.
set -e
PKGS="cmake g++ make qtbase5-dev qtbase5-dev-tools fonts-lato fonts-manrope fonts-noto-core xvfb xauth iproute2 util-linux clang-14 libclang-rt-14-dev llvm-14 clang-format-14 git"
missing=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
