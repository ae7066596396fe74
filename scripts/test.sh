#!/usr/bin/env bash
# Builds everything (plus Camlink under AddressSanitizer/UBSan and Palletscan's tests under ThreadSanitizer)
# and runs the whole test suite inside a private network namespace.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
"$top/scripts/build.sh" --asan --tsan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$top/scripts/netns-run.sh" bash -c "
  set -e
  ctest --test-dir '$top/build' --output-on-failure -j $jobs --timeout 300 $*
  ctest --test-dir '$top/build-asan' --output-on-failure -j $jobs --timeout 300 $*
  # build-tsan/ holds only Palletscan's unit suite.
  ctest --test-dir '$top/build-tsan' -L tsan --output-on-failure -j $jobs --timeout 900 $*
"
