#!/usr/bin/env bash
# Configures and builds the tree into build/. With --asan also the AddressSanitizer/UBSan build of
# Camlink into build-asan/; with --tsan the ThreadSanitizer build of Palletscan's tests into build-tsan/
# (linked to the ordinary Cloudops of build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"
for option in "$@"; do
  case "$option" in
    --asan)
      cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_CAMLINK_ONLY=ON >/dev/null
      cmake --build "$top/build-asan" -j "$jobs"
      ;;
    --tsan)
      # Palletscan and its tests instrumented; Cloudops is the ordinary build above.
      cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TSAN=ON \
        -DQZ_CLOUDOPS_LIBRARY="$top/build/lib/libcloudops.so" >/dev/null
      cmake --build "$top/build-tsan" -j "$jobs" --target palletscan_unit_tests
      ;;
    *) echo "build.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
