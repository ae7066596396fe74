#!/usr/bin/env bash
# Sourced by the set-up, build and test scripts: `phase NAME COMMAND...` runs the command and, with
# QZ_PHASE_LOG naming a file, adds a line "NAME<TAB>seconds<TAB>exit status" to it; `phase_report`
# prints the phases of that file as a table with their sum.
phase() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  "$@" || status=$?
  if [ -n "${QZ_PHASE_LOG:-}" ]; then
    printf '%s\t%s\t%s\n' "$name" "$(($(date +%s) - start))" "$status" >>"$QZ_PHASE_LOG"
  fi
  return "$status"
}

phase_report() {
  [ -n "${QZ_PHASE_LOG:-}" ] && [ -s "$QZ_PHASE_LOG" ] || return 0
  echo "---- phase times (wall) ----"
  awk -F'\t' '{ printf "%-44s %6d s %5.1f min%s\n", $1, $2, $2 / 60, ($3 == 0 ? "" : "  (exit " $3 ")"); total += $2 }
              END { printf "%-44s %6d s %5.1f min\n", "total", total, total / 60 }' "$QZ_PHASE_LOG"
}
