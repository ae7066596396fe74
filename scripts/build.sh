#!/usr/bin/env bash
# Configures and builds the tree into build/. With --asan also the AddressSanitizer/UBSan build of
# Camlink into build-asan/; with --tsan the ThreadSanitizer build of Palletscan's tests, of the Camlink
# programs of the concurrency, stream and reconnection tests and of the viewer's camera-wrapper test into
# build-tsan/ (linked to the ordinary Cloudops of build/); with --fuzz the libFuzzer targets (clang) into
# build-fuzz/. With --werror, warnings in our own code are errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
werror=OFF
trees=(build)
for option in "$@"; do
  case "$option" in
    --asan) trees+=(build-asan) ;;
    --tsan) trees+=(build-tsan) ;;
    --fuzz) trees+=(build-fuzz) ;;
    --werror) werror=ON ;;
    *) echo "build.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

# Configuring is one process per tree: the trees configure side by side, then build one after another
# (build-tsan/ links build/'s Cloudops), each with every job.
declare -A configuring
for tree in "${trees[@]}"; do
  case "$tree" in
    build) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    build-asan) settings=(-DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_CAMLINK_ONLY=ON) ;;
    # Palletscan, Camlink and their tests instrumented; Cloudops is the ordinary build of build/.
    build-tsan) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TSAN=ON
                          -DQZ_CLOUDOPS_LIBRARY="$top/build/lib/libcloudops.so") ;;
    # Only the parsers' sources and the fuzz targets, at -O1 -g1 whatever the build type.
    build-fuzz) settings=(-DQZ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  mkdir -p "$top/$tree"
  cmake -S "$top" -B "$top/$tree" "${settings[@]}" -DQZ_WERROR="$werror" -DQZ_LINE_TABLES=ON >"$top/$tree/configure.log" 2>&1 &
  configuring[$tree]=$!
done
for tree in "${trees[@]}"; do
  if ! wait "${configuring[$tree]}"; then
    cat "$top/$tree/configure.log" >&2
    echo "build.sh: configuring $tree/ failed" >&2
    exit 1
  fi
done

for tree in "${trees[@]}"; do
  case "$tree" in
    build-tsan) cmake --build "$top/$tree" -j "$jobs" --target palletscan_unit_tests camlink_test_gige_concurrency \
                  camlink_test_gige_stream camlink_test_gige_heartbeat ;;
    *) cmake --build "$top/$tree" -j "$jobs" ;;
  esac
done

# The viewer's camera wrapper, Camlink and the processing-library stand-in under ThreadSanitizer: the
# wrapper's streaming case (its length: -DQZ_TSAN_STREAM_SECONDS, 2 s unless set).
if [[ " ${trees[*]} " == *" build-tsan "* ]]; then
  cmake --build "$top/build-tsan" -j "$jobs" --target scopeview_camera_tsan_tests
fi
