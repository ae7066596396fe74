#!/usr/bin/env bash
# Configures and builds the trees the options name (build/ when none is named):
#   --plain  build/: the optimised tree (GCC) of the programs, libraries and benchmarks, with its tests
#   --asan   build-asan/: everything and every test, with the fuzz targets, under AddressSanitizer and
#            UBSan (clang, -O1, the test programs' own sources at -O0)
#   --tsan   build-tsan/: Palletscan's tests, Camlink's concurrency, stream and reconnection tests and
#            the viewer's camera-wrapper test under ThreadSanitizer (GCC, -O1; Cloudops uninstrumented)
#   --werror warnings in our own code are errors
# With QZ_PHASE_LOG set, each phase's wall time is added to that file (scripts/phase-times.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
# shellcheck source=phase-times.sh
source "$top/scripts/phase-times.sh"
werror=OFF
trees=()
for option in "$@"; do
  case "$option" in
    --plain) trees+=(build) ;;
    --asan) trees+=(build-asan) ;;
    --tsan) trees+=(build-tsan) ;;
    --fuzz) ;;  # the fuzz targets are part of build-asan/
    --werror) werror=ON ;;
    *) echo "build.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
[ ${#trees[@]} -gt 0 ] || trees=(build)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Configuring is one process per tree: the trees configure side by side, then build one after another,
# each with every job.
configure_trees() {
  declare -A configuring
  local tree settings
  for tree in "${trees[@]}"; do
    case "$tree" in
      build) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
      build-asan) settings=(-DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_FUZZ=ON
                            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
      build-tsan) settings=(-DCMAKE_BUILD_TYPE=Debug -DQZ_TSAN=ON) ;;
    esac
    mkdir -p "$top/$tree"
    # A tree configured before with another generator starts again.
    if [ -f "$top/$tree/CMakeCache.txt" ] && ! grep -q "^CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}$" "$top/$tree/CMakeCache.txt"; then
      rm -rf "${top:?}/$tree/CMakeCache.txt" "${top:?}/$tree/CMakeFiles"
    fi
    cmake -S "$top" -B "$top/$tree" "${generator[@]}" "${settings[@]}" -DQZ_WERROR="$werror" -DQZ_LINE_TABLES=ON \
      >"$top/$tree/configure.log" 2>&1 &
    configuring[$tree]=$!
  done
  for tree in "${trees[@]}"; do
    if ! wait "${configuring[$tree]}"; then
      cat "$top/$tree/configure.log" >&2
      echo "build.sh: configuring $tree/ failed" >&2
      return 1
    fi
  done
}
phase "configure ${trees[*]}" configure_trees

for tree in "${trees[@]}"; do
  case "$tree" in
    # The viewer's camera wrapper, Camlink and the processing-library stand-in under ThreadSanitizer: the
    # wrapper's streaming case (its length: -DQZ_TSAN_STREAM_SECONDS, 2 s unless set), and the
    # communication tool's links.
    build-tsan) phase "build $tree" cmake --build "$top/$tree" -j "$jobs" --target palletscan_unit_tests \
                  camlink_test_gige_concurrency camlink_test_gige_stream camlink_test_gige_heartbeat \
                  camlink_test_varrik_stream scopeview_camera_tsan_tests scopeview_comm_tsan_tests ;;
    *) phase "build $tree" cmake --build "$top/$tree" -j "$jobs" ;;
  esac
done
