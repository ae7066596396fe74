#!/usr/bin/env bash
# Runs the SDK quick start against two emulated cameras (one of each family) on a private test
# network: the search, then up to 100 frames streamed from each camera (the main family with the
# quick start's camera profile: Mono12 depth and amplitude at 30 fps; the second family triggered by
# the SDK, 160 x 120 depth and amplitude at 10 frames a second). Arguments go to the program
# (log folder, seconds, PLY file). Must run inside a private network namespace (scripts/netns-run.sh
# does that). The program comes from QZ_BIN_DIR (build/bin unless set).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
emulator="$top/tests/emulator/camera_emulator.py"

# Refuse to run where a real network could hear the search.
if ip -o link show | grep -qv ': lo:'; then
  echo "demo-search: not in a private network namespace; use scripts/netns-run.sh" >&2
  exit 1
fi

cleanup() { camera_network_down; kill $(jobs -p) 2>/dev/null || true; }
trap cleanup EXIT
. "$top/scripts/camera-network.sh"
camera_network "" 192.0.2.1 192.0.2.2 192.0.2.3

ready() { # waits for the emulator's READY line in its output file
  for _ in $(seq 100); do grep -q READY "$1" && return 0; sleep 0.1; done
  echo "demo-search: emulator did not start" >&2; cat "$1" >&2; return 1
}
out=$(mktemp -d)
cam python3 "$emulator" --ip 192.0.2.2 --netns-ok --broadcast --ignore-stdin --lifetime 60 \
  --mac 00:1a:2b:3c:4d:5e --model-code 4 --serial ab12 --scenario '{"profile": "quick_start"}' \
  >"$out/gige.txt" 2>&1 &
cam python3 "$emulator" --ip 192.0.2.3 --family varrik --netns-ok --broadcast --ignore-stdin --lifetime 60 \
  --mac a0:b1:c2:d3:e4:f5 --scenario '{"varrik": {"frame_rate": 10, "values": {"1021": 160, "1022": 120}}}' \
  >"$out/varrik.txt" 2>&1 &
ready "$out/gige.txt"
ready "$out/varrik.txt"

"${QZ_BIN_DIR:-$top/build/bin}/camlink_quickstart" "$@"
rm -rf "$out"
