#!/bin/sh
# Runs a command in a private network namespace with only loopback up, so
# nothing it broadcasts can leave the machine.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
