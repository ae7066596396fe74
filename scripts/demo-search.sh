#!/usr/bin/env bash
# Runs the SDK quick start against two emulated cameras (one of each family) on a private test
# network: the search, then a few seconds of streaming from the main-family camera (the quick
# start's camera profile: Mono12 depth and amplitude at 30 fps). Arguments go to the program
# (log folder, seconds, PLY file). Must run inside a private network namespace (scripts/netns-run.sh
# does that).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
emulator="$top/tests/emulator/camera_emulator.py"

# Refuse to run where a real network could hear the search.
if ip -o link show | grep -qv ': lo:'; then
  echo "demo-search: not in a private network namespace; use scripts/netns-run.sh" >&2
  exit 1
fi

# The cameras' namespace, held open by a sleeping process that says when it is inside it.
coproc netns_holder { exec unshare --net sh -c 'echo inside; exec sleep 600'; }
holder=$netns_holder_PID
cleanup() { kill "$holder" 2>/dev/null || true; kill $(jobs -p) 2>/dev/null || true; }
trap cleanup EXIT
cam() { nsenter --net="/proc/$holder/ns/net" "$@"; }
if ! read -r -t 10 -u "${netns_holder[0]}" state || [ "$state" != inside ]; then
  echo "demo-search: the camera namespace did not come up" >&2
  exit 1
fi

ip link add qzhost type veth peer name qzcam
ip link set qzcam netns "$holder"
ip addr add 192.0.2.1/24 dev qzhost
ip link set qzhost up
cam ip link set lo up
cam ip addr add 192.0.2.2/24 dev qzcam
cam ip addr add 192.0.2.3/24 dev qzcam
cam ip link set qzcam up

ready() { # waits for the emulator's READY line in its output file
  for _ in $(seq 100); do grep -q READY "$1" && return 0; sleep 0.1; done
  echo "demo-search: emulator did not start" >&2; cat "$1" >&2; return 1
}
out=$(mktemp -d)
cam python3 "$emulator" --ip 192.0.2.2 --netns-ok --broadcast --ignore-stdin --lifetime 60 \
  --mac 00:1a:2b:3c:4d:5e --model-code 4 --serial ab12 --scenario '{"profile": "quick_start"}' \
  >"$out/gige.txt" 2>&1 &
cam python3 "$emulator" --ip 192.0.2.3 --family varrik --netns-ok --broadcast --ignore-stdin --lifetime 60 \
  --mac a0:b1:c2:d3:e4:f5 >"$out/varrik.txt" 2>&1 &
ready "$out/gige.txt"
ready "$out/varrik.txt"

"$top/build/bin/camlink_quickstart" "$@"
rm -rf "$out"
