#!/bin/sh
# Runs a command in a private network namespace with only loopback up, so
# nothing it broadcasts can leave the machine.
#   netns-run.sh COMMAND [ARGUMENTS]
# Root gets a plain network namespace. Anyone else gets one inside a user
# namespace of their own (mapped to root there), so no password is asked and
# the command keeps the caller's HOME, settings and file ownership.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
if unshare --user --map-root-user --net true 2>/dev/null; then
  exec unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "netns-run.sh: cannot make a private network namespace here" \
  "(are user namespaces switched off? sysctl user.max_user_namespaces)" >&2
exit 1
