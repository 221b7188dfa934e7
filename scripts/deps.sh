#!/bin/sh
# Installs what building, running and testing need, when it is missing:
# directly as root, otherwise through sudo (which asks for a password only
# then). With everything installed it does nothing and needs no rights.
set -e
PKGS="cmake g++ make qtbase5-dev qtbase5-dev-tools fonts-lato fonts-manrope fonts-noto-core xvfb xauth iproute2 util-linux clang-14 libclang-rt-14-dev llvm-14 clang-format-14 git"
missing=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo -p "[sudo] password for %u, to install missing packages: " "$@"
  fi
}
if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "deps.sh: missing packages:$missing" >&2
  echo "deps.sh: install them as root (apt-get install$missing), or install sudo" >&2
  exit 1
fi
as_root apt-get update -qq
# Through env: sudo drops variables set in front of it.
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
