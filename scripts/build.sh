#!/usr/bin/env bash
# Configures and builds the tree into build/ (and the sanitizer build of Camlink into build-asan/ with --asan).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"
if [ "${1:-}" = "--asan" ]; then
  cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_CAMLINK_ONLY=ON >/dev/null
  cmake --build "$top/build-asan" -j "$jobs"
fi
