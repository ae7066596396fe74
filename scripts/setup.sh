#!/usr/bin/env bash
# Fresh Debian 12 machine: install dependencies, build, run the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$top/build"
"$top/scripts/netns-run.sh" "$top/scripts/demo-search.sh"
