#!/usr/bin/env bash
# Runs the same stores through builds for different targets and checks that every one reads
# and writes them alike: each build's demo writer writes the same bytes; the dry-run listing,
# the sweep's output and exit status and the store tool's dump are the same line for line;
# the store tool's check and stats; and the three files of the store are the same byte for byte after the sweep.
#
#   tests/cross/same_results.sh REFERENCE_DIR TARGET:BUILD_DIR...
#
# REFERENCE_DIR is a native build; TARGET is native, arm64, s390x or windows (run under
# qemu-aarch64, qemu-s390x or wine). Each build needs offsweep, offsweep-store and
# offsweep-demo. Prints one line per store and target; exits 1 on any difference.
set -euo pipefail
reference=$(realpath "$1")
shift
failures=0
fail() { echo "same-results: FAILED: $*" >&2; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run TARGET BUILD_DIR PROGRAM ARG...: the program of that build, in the current directory.
run() {
  local target=$1 dir=$2 program=$3
  shift 3
  case "$target" in
    native) "$dir/$program" "$@" ;;
    arm64) qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/$program" "$@" ;;
    s390x) qemu-s390x -L /usr/s390x-linux-gnu "$dir/$program" "$@" ;;
    windows) WINEPREFIX=${WINEPREFIX:-$dir/wineprefix} WINEDEBUG=-all wine "$dir/$program.exe" "$@" ;;
    *) echo "unknown target $target" >&2; return 2 ;;
  esac
}

# Text as compared line for line, as each build wrote it: every build ends its lines with LF
# alone (the Windows programs too, whose standard streams are binary).
lines() { cat; }

# sweep_store TARGET BUILD_DIR HOST_DIR OUT_DIR: what one build makes of the store in HOST_DIR.
sweep_store() {
  local target=$1 dir=$2 host=$3 out=$4 status
  mkdir -p "$out"
  (
    cd "$host/STORE"
    run "$target" "$dir" offsweep --dry-run --summary </dev/null 2>"$out/dry-run.err" |
      lines >"$out/dry-run.txt" || true
    run "$target" "$dir" offsweep-store dump </dev/null | lines >"$out/dump-before.txt" || true
    run "$target" "$dir" offsweep-store dump --all-records </dev/null | lines >"$out/records.txt" ||
      true
    run "$target" "$dir" offsweep-store stats </dev/null | lines >"$out/stats.txt" || true
    run "$target" "$dir" offsweep-store check </dev/null | lines >"$out/check.txt" || true
    status=0
    run "$target" "$dir" offsweep --summary </dev/null 2>"$out/sweep.err" |
      lines >"$out/sweep.txt" || status=$?
    echo "$status" >"$out/sweep-status.txt"
    # The summary's start time and duration are the run's own clock, the one thing no two
    # runs share; every other line must be the same.
    for err in dry-run sweep; do
      lines <"$out/$err.err" | sed -E '/^(Started|Duration): /d' >"$out/$err-messages.txt"
    done
    run "$target" "$dir" offsweep-store dump </dev/null | lines >"$out/dump-after.txt" || true
  )
}

files_of_store=(STORE/ALLFILES.DAT STORE/ALLFILES.IX FILEAREA.DAT)

for store in demo:3000:12 large:20000:40; do
  IFS=: read -r name entries areas <<<"$store"
  base="$scratch/$name"
  mkdir -p "$base"
  "$reference/offsweep-demo" --entries "$entries" --areas "$areas" "$base/written" >/dev/null
  cp -r "$base/written" "$base/reference-host"
  sweep_store native "$reference" "$base/reference-host" "$base/reference-out"
  [ -s "$base/reference-out/dump-before.txt" ] || fail "$name: the reference dump is empty"
  cmp -s "$base/written/STORE/ALLFILES.DAT" "$base/reference-host/STORE/ALLFILES.DAT" &&
    fail "$name: the reference sweep marked nothing, so the comparison would show nothing"
  for build in "$@"; do
    target=${build%%:*}
    dir=$(realpath "${build#*:}")
    work="$base/$target"
    mkdir -p "$work"
    differences=0
    (cd "$work" && run "$target" "$dir" offsweep-demo --entries "$entries" --areas "$areas" \
      written >/dev/null) || fail "$name/$target: offsweep-demo failed"
    for file in "${files_of_store[@]}"; do
      cmp -s "$base/written/$file" "$work/written/$file" ||
        { fail "$name/$target: the demo writer's $file differs"; differences=1; }
    done
    cp -r "$base/written" "$work/host"
    sweep_store "$target" "$dir" "$work/host" "$work/out"
    for text in dry-run.txt dump-before.txt records.txt stats.txt check.txt sweep.txt sweep-messages.txt dry-run-messages.txt sweep-status.txt dump-after.txt; do
      if ! diff -u "$base/reference-out/$text" "$work/out/$text" >"$work/$text.diff"; then
        fail "$name/$target: $text differs:"
        head -n 20 "$work/$text.diff" >&2
        differences=1
      fi
    done
    for file in "${files_of_store[@]}"; do
      cmp -s "$base/reference-host/$file" "$work/host/$file" ||
        { fail "$name/$target: $file differs after the sweep"; differences=1; }
    done
    if [ "$differences" -eq 0 ]; then
      echo "same-results: $name ($entries entries): $target identical to native" \
        "($(wc -l <"$base/reference-out/dump-before.txt") dump lines," \
        "exit status $(cat "$base/reference-out/sweep-status.txt")," \
        "$(cat "$base/reference-host/STORE/ALLFILES.DAT" | wc -c) data bytes)"
    fi
  done
done
[ "$failures" -eq 0 ]
