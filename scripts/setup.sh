#!/usr/bin/env bash
# Fresh Debian 12 machine: install dependencies, build, run the main job (the SDK quick start, then
# the viewer streaming an emulated camera, whose picture goes to build/scopeview-screenshot.png).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$top/build"
"$top/scripts/netns-run.sh" "$top/scripts/demo-search.sh"
"$top/scripts/netns-run.sh" "$top/scripts/demo-viewer.sh" "$top/build/scopeview-screenshot.png"
