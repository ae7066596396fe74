#!/usr/bin/env bash
# Builds everything (plus Camlink under AddressSanitizer/UBSan; Palletscan's tests, Camlink's concurrency,
# stream and reconnection tests and the viewer's camera wrapper under ThreadSanitizer; the fuzz targets)
# with warnings as errors and runs the whole test suite inside a private network namespace. Arguments go
# to every ctest run (e.g. -L unit, -R name).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
"$top/scripts/build.sh" --werror --asan --tsan --fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# shellcheck disable=SC2016
"$top/scripts/netns-run.sh" bash -c '
  set -e
  top=$1 jobs=$2
  shift 2
  ctest --test-dir "$top/build" --output-on-failure -j "$jobs" --timeout 300 "$@"
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" --timeout 300 "$@"
  # build-tsan/ holds only the Palletscan unit suite and the Camlink programs of label tsan.
  ctest --test-dir "$top/build-tsan" -L tsan --output-on-failure -j "$jobs" --timeout 900 "$@"
  # build-fuzz/ holds only the fuzz targets: each over its corpus for a fixed number of runs.
  ctest --test-dir "$top/build-fuzz" -L fuzz --output-on-failure -j "$jobs" --timeout 300 "$@"
' test.sh "$top" "$jobs" "$@"
