#!/usr/bin/env bash
# Runs a command against an X server of its own: Xvfb picks a free display itself (-displayfd), so
# tests started side by side never race for a number, and it is stopped when the command ends.
# Usage: with-xvfb.sh <command> [arguments...]
set -euo pipefail
exec {ready}< <(exec Xvfb -displayfd 1 -screen 0 "${QZ_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 2>/dev/null)
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
if ! read -r -t 20 display <&"$ready" || [ -z "$display" ]; then
  echo "with-xvfb.sh: Xvfb did not start within 20 s (Debian package xvfb)" >&2
  exit 1
fi
export DISPLAY=":$display"
"$@"
