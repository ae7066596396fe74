#!/usr/bin/env bash
# Runs a command inside a fresh, private network namespace with only loopback up,
# so nothing it sends (searches, broadcasts, PTP multicast) can reach a real network.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' netns-run "$@"
else
  exec unshare --map-root-user --net -- bash -c 'ip link set lo up && exec "$@"' netns-run "$@"
fi
