#!/usr/bin/env bash
# Shows Scopeview streaming an emulated camera on a private test network and keeps its picture:
# the emulator streams on a veth pair into a camera namespace, a virtual X server (Xvfb, 1024 x 768)
# shows the viewer, which opens the first camera it finds (--open-first) and saves the window as a
# PNG once 30 frames came in (--screenshot). The picture goes to the path given (default:
# build/scopeview-screenshot.png). The program is taken from $QZ_BIN_DIR (default: build/bin). Must run
# inside a private network namespace (scripts/netns-run.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
emulator="$top/tests/emulator/camera_emulator.py"
picture=$(realpath -m "${1:-$top/build/scopeview-screenshot.png}")
bin=${QZ_BIN_DIR:-$top/build/bin}

if ip -o link show | grep -qv ': lo:'; then
  echo "demo-viewer: not in a private network namespace; use scripts/netns-run.sh" >&2
  exit 1
fi

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  camera_network_down
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$top/scripts/camera-network.sh"
camera_network v 192.0.2.1 192.0.2.2

cam python3 "$emulator" --ip 192.0.2.2 --netns-ok --broadcast --ignore-stdin --lifetime 120 \
  --camera-id QZVIEW01....0001 >"$work/emulator.txt" 2>&1 &
for _ in $(seq 100); do grep -q READY "$work/emulator.txt" && break; sleep 0.1; done
grep -q READY "$work/emulator.txt" || { echo "demo-viewer: emulator did not start" >&2; cat "$work/emulator.txt" >&2; exit 1; }

# The virtual screen; it names its display when it is ready.
exec {ready}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
server=$!
if ! read -r -t 20 display <&"$ready" || [ -z "$display" ]; then
  echo "demo-viewer: Xvfb did not start" >&2
  exit 1
fi

# The viewer keeps its settings, logs and data in a folder of its own, with its images and models
# beside it. Xvfb's software renderer has no video memory of its own: the override lets the 3-D view draw.
ln -s "$bin/res" "$work/res"
ln -s "$bin/conf" "$work/conf"
mkdir -p "$(dirname "$picture")"
rm -f "$picture"
(cd "$work" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb SCOPEVIEW_VRAM_MIB=512 timeout 120 "$bin/scopeview" --open-first \
  --screenshot "$picture") >"$work/viewer.txt" 2>&1 || {
  echo "demo-viewer: the viewer did not stream the camera" >&2
  cat "$work/viewer.txt" >&2
  grep USERLOG "$work/log/qz_camera.log" >&2 || true
  exit 1
}
pngcheck -q "$picture"
echo "demo-viewer: picture of the streaming viewer: $picture"
