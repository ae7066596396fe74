#!/usr/bin/env bash
# Runs every fuzz target of build-asan/ (scripts/build.sh --asan) for a time each, inside a private
# network namespace, at most QZ_FUZZ_PARALLEL (3) at once:
#   scripts/fuzz-long.sh [seconds per target, default 600] [target names...]
# New inputs go to build-asan/fuzz/found/<target>/, findings (crash-*, leak-*, timeout-*, oom-*) and
# each target's log to build-asan/fuzz/long/. Exit status 1 when any target found something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
tree=$top/build-asan
parallel=${QZ_FUZZ_PARALLEL:-3}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$tree"/bin/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$tree/fuzz/long"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# libFuzzer's libraries come before the shared sanitizer runtime in the programs' lists: it is preloaded.
QZ_ASAN_RUNTIME=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)
export QZ_ASAN_RUNTIME
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# shellcheck disable=SC2016
exec "$top/scripts/netns-run.sh" bash -c '
  tree=$1 top=$2 seconds=$3 parallel=$4
  shift 4
  run() {
    local name=$1
    mkdir -p "$tree/fuzz/found/$name" "$tree/fuzz/long/$name"
    if LD_PRELOAD=$QZ_ASAN_RUNTIME "$tree/bin/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25 \
        -close_fd_mask=1 -artifact_prefix="$tree/fuzz/long/$name/" \
        "$tree/fuzz/found/$name" "$top/fuzz/corpus/$name" >"$tree/fuzz/long/$name.log" 2>&1; then
      echo "$name: no finding in ${seconds} s, $(grep -o "Done [0-9]* runs" "$tree/fuzz/long/$name.log" | tail -1)"
    else
      echo "$name: FINDING, see $tree/fuzz/long/$name.log" | tee "$tree/fuzz/long/$name.finding"
    fi
  }
  rm -f "$tree"/fuzz/long/*.finding
  for name in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$name" &
  done
  wait
  ! ls "$tree"/fuzz/long/*.finding >/dev/null 2>&1
' fuzz-long "$tree" "$top" "$seconds" "$parallel" "${targets[@]}"
