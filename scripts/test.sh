#!/usr/bin/env bash
# Builds the instrumented trees with warnings as errors (build-asan/: everything, every test and the fuzz
# targets under AddressSanitizer and UBSan; build-tsan/: the concurrency tests under ThreadSanitizer) and
# runs the whole test suite inside a private network namespace. Arguments go to every ctest run (e.g.
# -L unit, -R name). At the end it prints each phase's wall time (with QZ_PHASE_LOG naming a file, the
# phases already in it first, such as .ci/run's package install).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QZ_JOBS:-$(nproc)}
# shellcheck source=phase-times.sh
source "$top/scripts/phase-times.sh"
if [ -z "${QZ_PHASE_LOG:-}" ]; then
  QZ_PHASE_LOG=$(mktemp)
  trap 'phase_report; rm -f "$QZ_PHASE_LOG"' EXIT
else
  trap 'phase_report' EXIT
fi
export QZ_PHASE_LOG

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$top/scripts/build.sh" --werror --asan --tsan

# Most cases wait on the network or on child processes rather than compute: twice as many run side by side
# as there are cores.
ctest_jobs=$((jobs * 2))
# shellcheck disable=SC2016
"$top/scripts/netns-run.sh" bash -c '
  set -e
  top=$1 jobs=$2
  shift 2
  source "$top/scripts/phase-times.sh"
  status=0
  phase "tests build-asan" ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" --timeout 300 "$@" \
    || status=1
  # build-tsan/ holds only the Palletscan unit suite, the Camlink programs of label tsan and the camera wrapper.
  phase "tests build-tsan" ctest --test-dir "$top/build-tsan" -L tsan --output-on-failure -j "$jobs" --timeout 900 "$@" \
    || status=1
  exit $status
' test.sh "$top" "$ctest_jobs" "$@"
